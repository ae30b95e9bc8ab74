#pragma once
// What the job tests share: a host that records the runner's messages, a
// way to run one job to its end, and card fixtures from the recorder
// simulator.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/CSourceBoxCtx.h"
#include "platform/DiskTable.h"
#include "sim/DemoMaker.h"
#include "support/ImageDiff.h"

namespace zr::test {

class TestJobHost : public JobHost {
  public:
    bool PostToUI(int message, intptr_t value,
                  std::shared_ptr<const MessagePayload> = nullptr) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back({message, value});
        }
        if (onPost) onPost(message);
        return true;
    }
    int CardDiskNumber() const override { return disk; }
    std::string DevicePath() const override { return device; }
    std::vector<ZRFileInfo> PlayList() const override { return list; }

    std::vector<std::pair<int, intptr_t>> Messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    int Count(int message) const {
        const auto all = Messages();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const auto& m) { return m.first == message; }));
    }

    // The values of every `message` posted, in order.
    std::vector<intptr_t> Values(int message) const {
        std::vector<intptr_t> values;
        for (const auto& m : Messages())
            if (m.first == message) values.push_back(m.second);
        return values;
    }

    void ClearMessages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }

    int disk = -1;
    std::string device;
    std::vector<ZRFileInfo> list;
    std::function<void(int)> onPost;  // runs on the job thread

  private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, intptr_t>> m_messages;
};

// The percents a job reported: first 0, then each one larger, none above
// 100; a job that did all its work ends at 100.
inline ::testing::AssertionResult ReportedPercents(
    const std::vector<std::pair<int, intptr_t>>& messages, bool complete) {
    std::vector<intptr_t> p;
    for (const auto& m : messages)
        if (m.first == msg::kJobProgress) p.push_back(m.second);
    auto shown = [&p] {
        std::string text;
        for (intptr_t v : p) text += std::to_string(v) + " ";
        return text;
    };
    if (p.empty() || p.front() != 0)
        return ::testing::AssertionFailure() << "not from 0: " << shown();
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] <= p[i - 1] || p[i] > 100)
            return ::testing::AssertionFailure() << "not growing within 100: " << shown();
    if (complete && p.back() != 100)
        return ::testing::AssertionFailure() << "does not end at 100: " << shown();
    return ::testing::AssertionSuccess();
}

// Starts the job and waits for its end; false when it does not start.
inline bool RunToEnd(CSourceBoxCtx& runner, std::vector<JobEntry> entries, int32_t event) {
    if (!runner.SetJob(entries.data(), static_cast<uint32_t>(entries.size()), event, 0) ||
        !runner.Start())
        return false;
    while (runner.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    return true;
}

inline JobEntry Entry(uint32_t slot, uint32_t first, uint32_t count, const std::string& path = "") {
    JobEntry e;
    e.Slot = slot;
    e.First = first;
    e.Count = count;
    if (!path.empty()) e.SetPath(path);
    return e;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the card's recordings start, in table order, and its table's offset;
// false when the card's layout or table can't be read.
inline bool ReadSlotBases(const std::string& image, std::vector<uint64_t>& bases,
                          uint64_t& tableAt) {
    CJobCard job;
    std::vector<JobRecording> table;
    if (job.OpenPath(image) != CJobCard::kOk || !job.ReadTable(table)) return false;
    bases.clear();
    for (const JobRecording& r : table) bases.push_back(r.SlotBase);
    tableAt = job.RecordingArea();
    return true;
}

// A 4 GiB sparse card recorded by the simulator; registers it as a drive.
struct SimCard {
    std::string image;
    sim::DemoReport report;
    char letter = 0;
    std::optional<DiskEntry> drive;

    bool Make(const std::string& path, const std::vector<sim::RecordingPlan>& plans) {
        image = path;
        if (!sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) return false;
        letter = DiskTable::Instance().RegisterSource(image);
        drive = DiskTable::Instance().FindByLetter(letter);
        return letter != 0 && drive.has_value();
    }
};

}  // namespace zr::test
