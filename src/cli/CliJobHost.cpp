/*
 * Takes a running job's messages in place of a window. A kRepairDone sets the repaired flag. A
 * kJobMessage carrying a JobNotice records its text number for LastMessage and prints the text on
 * standard error after the command's name.
 */
#include "cli/CliJobHost.h"

#include <cstdio>

#include "cli/JobMessageText.h"

namespace zr::cli {

CliJobHost::CliJobHost(std::string command, int disk, std::string device,
                       std::vector<ZRFileInfo> list)
    : m_command(std::move(command)),
      m_disk(disk),
      m_device(std::move(device)),
      m_list(std::move(list)) {}

bool CliJobHost::PostToUI(int message, intptr_t, std::shared_ptr<const MessagePayload> payload) {
    if (message == msg::kRepairDone) m_repaired.store(true);
    if (message == msg::kJobMessage)
        if (const auto* notice = dynamic_cast<const msg::JobNotice*>(payload.get())) {
            m_lastMessage.store(notice->TextId);
            std::fprintf(stderr, "%s: %s\n", m_command.c_str(), JobMessageText(*notice).c_str());
        }
    return true;
}

}  // namespace zr::cli
