#include "engine/CCritSecs.h"

namespace zr {

CCritSecs::~CCritSecs() = default;

}  // namespace zr
