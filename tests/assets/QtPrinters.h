#pragma once
// Readable failure output for texts; every test file of this folder includes it.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
