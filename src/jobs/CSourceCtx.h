#pragma once
// Base of the job runner: a worker thread that can also be closed, which
// stops it and gives back what it holds open.
#include "engine/CMyThread.h"

namespace zr {

class CSourceCtx : public CMyThread {
  public:
    // Stops the thread and closes the device handles.
    virtual void Close() = 0;
};

}  // namespace zr
