/*
 * Converts between XML property lists and Qt variants. Reading goes from parse into readDict and
 * readValue, which call each other for nested values and report trouble through the reader's error
 * state, checked once at the end. Writing runs the other way through format and writeValue. The
 * last two functions look up single settings with their defaults.
 */
#include "app/InfoList.h"

#include <QFile>
#include <QSaveFile>
#include <QVariantList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace vx {
namespace {

constexpr int kMaxDepth = 64;

// Truncates toward zero; 0 for what no long long holds.
long long truncated(double d) {
    // The bound lies a little under 2^63, about 9.22e18, because converting a double outside the
    // integer's range is undefined.
    return std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<long long>(d) : 0;
}

QVariant readValue(QXmlStreamReader& xml, int depth);

// Expects the reader on the start of a dict and consumes it to its end. Keys and values must
// alternate: a value without a key is an error, which also ends the loop, while a key directly
// followed by another key is dropped. For a repeated key the last value wins.
QVariantMap readDict(QXmlStreamReader& xml, int depth) {
    QVariantMap dict;
    QString key;
    bool haveKey = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            key = xml.readElementText();
            haveKey = true;
        } else if (haveKey) {
            dict.insert(key, readValue(xml, depth + 1));
            haveKey = false;
        } else {
            xml.raiseError(QStringLiteral("value without key"));
        }
    }
    return dict;
}

// Each branch must consume its element to the end tag, since the loops of the callers go on with
// the next sibling.
QVariant readValue(QXmlStreamReader& xml, int depth) {
    // Bounds the recursion, so a deeply nested file gives an error instead of exhausting the
    // stack.
    if (depth > kMaxDepth) {
        xml.raiseError(QStringLiteral("nested too deeply"));
        return {};
    }
    const auto name = xml.name();
    if (name == u"dict") return readDict(xml, depth);
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement()) list.append(readValue(xml, depth + 1));
        return list;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        // The element's content is ignored, but its end tag still has to be passed.
        xml.skipCurrentElement();
        return value;
    }
    const QString text = xml.readElementText();
    if (name == u"integer") {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        // An unreadable number gives an invalid variant and no error, so its key stays in the dict
        // and the rest of the list is kept.
        return ok ? QVariant(v) : QVariant();
    }
    if (name == u"real") {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);  // QString::toDouble is locale-independent
        return ok ? QVariant(v) : QVariant();
    }
    return text;  // string, date, data: kept as their text
}

void writeValue(QXmlStreamWriter& xml, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // The map iterates in key order, so entries are written sorted, whatever their order in
        // the file that was read.
        for (auto it = map.begin(); it != map.end(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant& v : value.toList()) writeValue(xml, v);
        xml.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to read back unchanged; 0.1 is written as
        // 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        break;
    // Any other type is written as its string form, so it reads back as a string.
    default:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    }
}

}  // namespace

QVariantMap InfoList::parse(const QByteArray& bytes, QString* error) {
    QXmlStreamReader xml(bytes);
    QVariantMap result;
    if (xml.readNextStartElement() && xml.name() == u"plist") {
        if (xml.readNextStartElement()) {
            if (xml.name() == u"dict")
                result = readDict(xml, 0);
            else
                xml.raiseError(QStringLiteral("the root of the property list is not a dict"));
        }
    } else if (!xml.hasError()) {
        // Raised only when the reader has no error of its own, which would tell more.
        xml.raiseError(QStringLiteral("not a property list"));
    }
    // An error anywhere discards the entries read so far; callers get a whole dict or an empty
    // map.
    if (xml.hasError()) {
        if (error) *error = xml.errorString();
        return {};
    }
    return result;
}

QVariantMap InfoList::read(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return {};
    }
    return parse(file.readAll(), error);
}

QByteArray InfoList::format(const QVariantMap& dict) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);  // tabs
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(xml, dict);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool InfoList::write(const QString& path, const QVariantMap& dict) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(format(dict));
    // The data goes to a temporary file that replaces the old one here. A failed write before this
    // makes commit return false, so its result is not checked separately.
    return file.commit();
}

QString InfoList::bundleName(const QVariantMap& dict) {
    const QString name = dict.value(QStringLiteral("CFBundleName")).toString();
    return name.isEmpty() ? QStringLiteral("Vexilo") : name;
}

long long InfoList::makeAppSettings(const QVariantMap& dict) {
    const QVariant v = dict.value(QStringLiteral("MakeAppSettings"));
    // A real is truncated: 3.9 gives 3 and -3.9 gives -3.
    if (v.typeId() == QMetaType::Double) return truncated(v.toDouble());
    bool ok = false;
    // Integers are tried first because a double would lose digits above 2^53. Text such as "2.7"
    // fails here and is truncated to 2 below.
    const long long n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? truncated(d) : 0;
}

}  // namespace vx
