#pragma once
// The user-visible texts by their string number, in the current language.
#include <QString>

namespace zr::app {

QString LoadText(int id);

}  // namespace zr::app
