#pragma once
// Integers as files store them, read from bytes the caller has checked are at hand.
#include <QByteArray>
#include <QtEndian>

namespace platform {

inline quint32 le16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
inline quint32 le32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
inline quint64 le64(const uchar* p) { return qFromLittleEndian<quint64>(p); }
inline quint32 be16(const uchar* p) { return qFromBigEndian<quint16>(p); }
inline quint32 be32(const uchar* p) { return qFromBigEndian<quint32>(p); }

// The same at an offset into bytes.
inline const uchar* bytesAt(const QByteArray& bytes, qsizetype at) {
  return reinterpret_cast<const uchar*>(bytes.constData()) + at;
}
inline quint32 le16(const QByteArray& bytes, qsizetype at) { return le16(bytesAt(bytes, at)); }
inline quint32 le32(const QByteArray& bytes, qsizetype at) { return le32(bytesAt(bytes, at)); }
inline quint64 le64(const QByteArray& bytes, qsizetype at) { return le64(bytesAt(bytes, at)); }

}  // namespace platform
