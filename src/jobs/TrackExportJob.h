#pragma once
// The common walk of the track exports (KML, GPX): one document per job
// entry, named after the entry's path, holding the valid fixes of the
// catalogue entries first .. first + count - 1.
//
// A group whose document can't be created, or can't be written completely,
// is skipped: it is traced, listed in SkippedFiles and a half-written file is
// removed, and the job goes on with the next group. Nothing is written to a
// file that failed to open.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/GpsBlockLookup.h"
#include "jobs/GroupJob.h"
#include "jobs/TrackPoint.h"

namespace zr {

class TrackExportJob : public GroupJob {
  public:
    explicit TrackExportJob(GpsBlockLookup* lookup = nullptr) : m_lookup(lookup) {}

    // The controller's GPS lookup; without one the job fails.
    void SetLookup(GpsBlockLookup* lookup) { m_lookup = lookup; }
    // The export reads recordings through the lookup, not the runner's card.
    bool NeedsCard() const override { return false; }
    // The lookup takes its copy of the recording list.
    void Prepare() override;
    bool Run(CSourceBoxCtx& runner) override;

    // Documents of the last job that were skipped (copy; any thread).
    std::vector<std::string> SkippedFiles() const;

    // Text as XML character data or attribute value.
    static std::string XmlEscape(const std::string& text);
    // Six decimals with a '.' whatever the process locale.
    static std::string FixedSix(double value);

  protected:
    // ".kml", ".gpx".
    virtual const char* Extension() const = 0;
    // The prefix of the job's traces, e.g. "CSourceBoxCtx::KMLByGroup".
    virtual const char* TraceName() const = 0;
    // name: the document's name, not yet escaped.
    virtual void BeginDocument(std::string& out, const std::string& name) = 0;
    virtual void BeginRecording(std::string& /*out*/) {}
    virtual void AddPoint(std::string& out, const TrackPoint& point) = 0;
    virtual void EndRecording(std::string& /*out*/) {}
    virtual void EndDocument(std::string& out) = 0;

  private:
    class Document;
    enum class GroupResult { Written, Skipped, Stopped };

    GroupResult ExportGroup(CSourceBoxCtx& runner, const std::string& base, uint32_t first,
                            uint32_t count);
    void Skip(const std::string& path, const char* why);

    GpsBlockLookup* m_lookup;
    std::vector<uint8_t> m_block;
    mutable std::mutex m_skippedMutex;
    std::vector<std::string> m_skipped;
};

}  // namespace zr
