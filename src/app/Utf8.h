#pragma once
// Paths and texts of Qt's widgets handed to the core, which takes UTF-8.
#include <QString>
#include <string>

namespace zr::app {

inline std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

}  // namespace zr::app
