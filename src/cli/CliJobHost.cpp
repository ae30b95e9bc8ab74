#include "cli/CliJobHost.h"

#include <cstdio>

namespace zr::cli {
namespace {

constexpr int kMsgProgress = 8026;
constexpr int kMsgRepairComplete = 8033;
constexpr int kTextDiskFull = 353;
constexpr const char* kDiskFullText = "Make sure the disk capacity is adequate !!";  // 353

}  // namespace

CliJobHost::CliJobHost(std::string command, int disk, std::string device,
                       std::vector<ZRFileInfo> list)
    : m_command(std::move(command)),
      m_disk(disk),
      m_device(std::move(device)),
      m_list(std::move(list)) {}

bool CliJobHost::PostToUI(int message, intptr_t) {
    if (message == kMsgProgress) m_seconds.fetch_add(1);
    if (message == kMsgRepairComplete) m_repaired.store(true);
    return true;
}

void CliJobHost::ShowJobMessage(int textId) {
    if (textId == kTextDiskFull) std::fprintf(stderr, "%s: %s\n", m_command.c_str(), kDiskFullText);
}

}  // namespace zr::cli
