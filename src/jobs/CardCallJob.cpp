/*
 * Runs the handed-over function once; a run without a new body fails.
 */
#include "jobs/CardCallJob.h"

#include "jobs/CSourceBoxCtx.h"

namespace zr {

bool CardCallJob::Run(CSourceBoxCtx& runner) {
    Body body = std::move(m_body);
    m_body = nullptr;
    if (!body) return false;
    body(runner);
    return true;
}

}  // namespace zr
