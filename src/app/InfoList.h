#pragma once
// The application's information list: an XML property list (dict, array, string, integer, real,
// true, false, date and data as text) read into Qt values. Built applications rewrite it, so it
// can be written back as well.
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace vx {

class InfoList {
public:
    // An empty map when the file is missing or is not a property list whose root is a dict.
    static QVariantMap read(const QString& path, QString* error = nullptr);
    static QVariantMap parse(const QByteArray& xml, QString* error = nullptr);
    static QByteArray format(const QVariantMap& dict);
    // Atomic: the old file stays whole when writing fails.
    static bool write(const QString& path, const QVariantMap& dict);

    // "CFBundleName", or "Vexilo" when absent or empty.
    static QString bundleName(const QVariantMap& dict);
    // "MakeAppSettings" as an integer (a number or a decimal string; 0 when absent or unreadable).
    static long long makeAppSettings(const QVariantMap& dict);
};

}  // namespace vx
