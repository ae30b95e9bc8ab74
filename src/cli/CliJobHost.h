#pragma once
// The job runner's host for the command line: no window, so the progress
// and end messages are counted, the message boxes a job shows are printed,
// and the card and play list are fixed when the command starts.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/JobHost.h"

namespace zr::cli {

class CliJobHost : public JobHost {
  public:
    // command: prefix of the messages the job shows ("backup").
    CliJobHost(std::string command, int disk, std::string device, std::vector<ZRFileInfo> list);

    bool PostToUI(int message, intptr_t value,
                  std::shared_ptr<const MessagePayload> payload = nullptr) override;
    int CardDiskNumber() const override { return m_disk; }
    std::string DevicePath() const override { return m_device; }
    std::vector<ZRFileInfo> PlayList() const override { return m_list; }

    bool RepairCompleted() const { return m_repaired.load(); }
    // Text number of the last message box the job showed; 0 for none.
    int32_t LastMessage() const { return m_lastMessage.load(); }

  private:
    std::string m_command;
    int m_disk;
    std::string m_device;
    std::vector<ZRFileInfo> m_list;
    std::atomic<bool> m_repaired{false};
    std::atomic<int32_t> m_lastMessage{0};
};

}  // namespace zr::cli
