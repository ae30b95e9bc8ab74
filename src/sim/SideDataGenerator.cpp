/*
 * Generates a recording's side data from its plan alone, so the same plan gives the same bytes. A
 * simulated drive yields one position per second. Each position becomes a packed GPS record,
 * either a no-fix record or one in one of three notations. Each second also gets kGSensorRate
 * G-sensor samples and a kIqRecordSize-byte IQ record, and an IQ head holds the total length and
 * the record count. Hard braking shapes both the speed and the G-sensor X axis around the same
 * BrakingSecond.
 */
#include "sim/SideDataGenerator.h"

#include <cmath>
#include <cstring>

#include "container/CardAviLayout.h"

namespace zr::sim {
namespace {

constexpr double kMetresPerDegree = 111320.0;

// Splits |value| into integer part and `digits` fraction digits, rounded.
void SplitDecimal(double value, int digits, uint16_t& integer, uint16_t& fraction) {
    const double scale = std::pow(10.0, digits);
    // Rounding once on the whole scaled value lets a fraction that rounds up carry into the
    // integer part; 121.56549 with 4 digits gives 1215655, split into 121 and 5655. The sign is
    // dropped, and the hemisphere letter carries it.
    const auto total = static_cast<uint64_t>(std::llround(std::fabs(value) * scale));
    integer = static_cast<uint16_t>(total / static_cast<uint64_t>(scale));
    fraction = static_cast<uint16_t>(total % static_cast<uint64_t>(scale));
}

// NMEA notation: degrees x 100 + whole minutes, and the minute's fraction.
void SplitNmea(double degrees, uint16_t& integer, uint16_t& fraction) {
    const double a = std::fabs(degrees);
    double whole = std::floor(a);
    // For example, 25.5 degrees gives whole 25 and 30.0 minutes, so total is 300000, integer 2530
    // and fraction 0.
    double minutes = (a - whole) * 60.0;
    auto total = static_cast<uint32_t>(std::llround(minutes * 10000.0));
    if (total >= 600000) {  // rounding carried into the next degree
        total -= 600000;
        whole += 1;
    }
    integer = static_cast<uint16_t>(whole * 100 + total / 10000);
    fraction = static_cast<uint16_t>(total % 10000);
}

// Scatters the bits of its input, so the noise depends only on seed, second and sample index.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

}  // namespace

SideDataGenerator::SideDataGenerator(const RecordingPlan& plan) : m_plan(plan) {}

char SideDataGenerator::StatusFor(uint32_t second) const {
    // With seed 1, seconds 3, 12, 21 and so on have no fix.
    if ((second + m_plan.seed) % 9 == 4) return kGpsNoFix;  // a bridge or a tunnel
    static const char kValid[3] = {kGpsNmea, kGpsDecimal, kGpsMixed};
    // The notation changes every three seconds and cycles through all three.
    return kValid[(second / 3 + m_plan.seed) % 3];
}

double SideDataGenerator::SpeedAt(uint32_t driveSecond) const {
    double speed = 50.0 + 12.0 * std::sin(driveSecond / 7.0);
    if (m_plan.hardBraking) {
        // BrakingSecond counts from the recording's start, so the drive's offset is added to place
        // it on the drive's clock.
        const double t = static_cast<double>(driveSecond) - (m_plan.driveSecond + BrakingSecond());
        // For example, 50 km/h falls to 35 after 1 s and 20 after 2 s. From 3 s on, the speed is
        // capped at 5 km/h plus 10 for each further second.
        if (t >= 0 && t < 3) speed *= 1.0 - t / 3.0 * 0.9;  // from speed to a crawl in 3 s
        if (t >= 3) speed = std::min(speed, 5.0 + 10.0 * (t - 3));
    }
    return speed;
}

std::vector<SideDataGenerator::Position> SideDataGenerator::Drive(uint32_t seconds) const {
    // The drive starts at a place picked by the drive's seed and continues
    // across the recordings of a clip (driveSecond), so a clip draws one
    // connected track.
    const uint32_t s = m_plan.driveSeed % 16;
    Position p{25.0330 + 0.01 * (s % 4), 121.5654 + 0.01 * (s / 4), 0, 0};
    p.heading = (s * 37) % 360;
    std::vector<Position> out;
    const uint32_t end = m_plan.driveSecond + seconds;
    // The drive is replayed from its own second 0 so that positions continue across recordings.
    // Only this recording's seconds are kept, giving exactly `seconds` entries, each the position
    // at the start of its second.
    for (uint32_t t = 0; t < end; ++t) {
        p.speedKmh = SpeedAt(t);
        if (t >= m_plan.driveSecond) out.push_back(p);
        const double metres = p.speedKmh / 3.6;
        const double rad = p.heading * M_PI / 180.0;
        p.lat += metres * std::cos(rad) / kMetresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude, so the east-west step is
        // divided by it.
        p.lon += metres * std::sin(rad) / (kMetresPerDegree * std::cos(p.lat * M_PI / 180.0));
        p.heading = std::fmod(p.heading + 1.5 * std::sin(t / 11.0) + 360.0, 360.0);
    }
    return out;
}

GpsRecord SideDataGenerator::MakeGps(uint32_t second, const Position& p) const {
    GpsRecord r{};
    r.FrameNumber = static_cast<uint16_t>(second * m_plan.fps);
    r.Status = StatusFor(second);
    const auto t = RecordingPlan::AddSeconds(m_plan.startTime, second);
    std::memcpy(r.DateTime, t.data(), 6);
    // A no-fix record keeps only its frame number, status and time; every other field stays zero.
    if (r.Status == kGpsNoFix) return r;
    r.LatHemisphere = p.lat >= 0 ? 'N' : 'S';
    r.LonHemisphere = p.lon >= 0 ? 'E' : 'W';
    // The record is packed: split into locals, then store.
    uint16_t latInteger = 0, latFraction = 0, lonInteger = 0, lonFraction = 0;
    if (r.Status == kGpsDecimal) {
        SplitDecimal(p.lat, 4, latInteger, latFraction);
        SplitDecimal(p.lon, 4, lonInteger, lonFraction);
    } else {
        SplitNmea(p.lat, latInteger, latFraction);
        SplitNmea(p.lon, lonInteger, lonFraction);
    }
    r.LatInteger = latInteger;
    r.LatFraction = latFraction;
    r.LonInteger = lonInteger;
    r.LonFraction = lonFraction;
    r.LatDigits = r.LonDigits = 4;
    // 'A' gives knots, 'B' and 'C' km/h; one fraction digit.
    const double speed = r.Status == kGpsNmea ? p.speedKmh / 1.852 : p.speedKmh;
    // For example, 50 km/h in the knots notation is about 26.998 knots, which gives 270 tenths,
    // stored as 27 and 0.
    const auto tenths = static_cast<uint32_t>(std::lround(speed * 10));
    r.SpeedInteger = static_cast<uint16_t>(tenths / 10);
    r.SpeedFraction = static_cast<uint8_t>(tenths % 10);
    r.SpeedDigits = 1;
    // A heading just under 360 rounds to 360, and the modulo folds that to 0.
    r.Direction = static_cast<uint16_t>(std::lround(p.heading)) % 360;
    return r;
}

void SideDataGenerator::AppendGSensor(uint32_t second, std::vector<uint8_t>& out) const {
    for (uint32_t i = 0; i < kGSensorRate; ++i) {
        // Samples are spread evenly over the second, and Index gives the frame shown at that
        // moment; a sample at 2.5 s gets index 75 at 30 fps.
        const double t = second + static_cast<double>(i) / kGSensorRate;
        const uint32_t noise = Mix(m_plan.seed * 7919 + second * kGSensorRate + i);
        GSensorSample sample{};
        sample.Index = static_cast<uint16_t>(std::lround(t * m_plan.fps));
        double x = static_cast<int>(noise % 17) - 8;
        if (m_plan.hardBraking) {
            const double b = t - BrakingSecond();
            // A 1.5-second half-sine pulse peaks 0.75 s after BrakingSecond, far above the X noise
            // of -8 to 8.
            if (b >= 0 && b < 1.5) x -= 640.0 * std::sin(M_PI * b / 1.5);  // about 2.5 g
        }
        sample.X = static_cast<int16_t>(std::lround(x));
        sample.Y = static_cast<int16_t>(std::lround(30.0 * std::sin(t / 3.0)));
        // Z stays within 4 of kOneG, using other bits of the same noise value.
        sample.Z = static_cast<int16_t>(kOneG + static_cast<int>((noise >> 8) % 9) - 4);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&sample);
        out.insert(out.end(), bytes, bytes + sizeof sample);
    }
}

SideData SideDataGenerator::Generate(uint32_t seconds) const {
    SideData d;
    const auto drive = Drive(seconds);
    for (uint32_t s = 0; s < seconds; ++s) {
        // drive holds exactly `seconds` positions, so drive[s] is always in range.
        const GpsRecord r = MakeGps(s, drive[s]);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
        d.gps.insert(d.gps.end(), bytes, bytes + sizeof r);
        AppendGSensor(s, d.gsensor);
        uint8_t iq[kIqRecordSize] = {};
        const uint16_t frame = static_cast<uint16_t>(s * m_plan.fps);
        // Each IQ record starts with its second's first frame number in host byte order, and the
        // rest of the record is filled from Mix.
        std::memcpy(iq, &frame, 2);
        for (uint32_t i = 2; i < kIqRecordSize; ++i)
            iq[i] = static_cast<uint8_t>(Mix(m_plan.seed * 31 + s * kIqRecordSize + i));
        d.iq.insert(d.iq.end(), iq, iq + kIqRecordSize);
    }
    d.axis = {2, 2, 2};
    const uint32_t magic = cardavi::kIqMagic;
    const auto length = static_cast<uint32_t>(d.iq.size());
    std::memcpy(d.iqHead.Bytes, &magic, 4);
    std::memcpy(d.iqHead.Bytes + 4, &length, 4);
    // The head holds the magic, the byte length of all IQ records and the record count, 4 bytes
    // each in host order; 10 seconds give a length of 10 times kIqRecordSize.
    std::memcpy(d.iqHead.Bytes + 8, &seconds, 4);  // record count
    return d;
}

}  // namespace zr::sim
