/*
 * Turns a property list file of the resource folder into platform objects. read checks the name,
 * finds the file and parses it to a QVariantMap; toDictionary and toObject then convert it by
 * calling each other down the nesting. install makes read available to lower layers through a
 * callback.
 */
#include "app/ResourcePropertyLists.h"

#include <QFileInfo>
#include <QVariantList>

#include "app/InfoList.h"
#include "core/ApplicationResources.h"
#include "platform/Array.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace vx {
namespace {

Ref<Object> toObject(const QVariant& v);

Ref<MutableDictionary> toDictionary(const QVariantMap& map) {
    Ref<MutableDictionary> d = make<MutableDictionary>();
    // A value that converts to null is left out with its key; the other entries stay.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (Ref<Object> value = toObject(it.value())) d->setObject(std::move(value), it.key().toStdString());
    return d;
}

Ref<Object> toObject(const QVariant& v) {
    // Types outside these six cases, a plain QMetaType::Int among them, give null.
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
        return toDictionary(v.toMap());
    case QMetaType::QVariantList: {
        // Unconvertible items are skipped and later ones move up: three items with a bad second
        // give an array of two.
        Ref<MutableArray> a = make<MutableArray>();
        for (const QVariant& item : v.toList())
            if (Ref<Object> o = toObject(item)) a->addObject(std::move(o));
        return a;
    }
    case QMetaType::Bool:
        return Number::withBool(v.toBool());
    case QMetaType::LongLong:
        return Number::withLongLong(v.toLongLong());
    case QMetaType::Double:
        return Number::withDouble(v.toDouble());
    case QMetaType::QString:
        return make<String>(v.toString().toStdString());
    default:
        return nullptr;  // an unreadable number
    }
}

}  // namespace

Ref<Dictionary> ResourcePropertyLists::read(const ApplicationFolder& folder, std::string_view name, std::string_view type) {
    // A plain name only: no resource name reaches a file outside the resource folder.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
        type.find('/') != std::string_view::npos)
        return nullptr;
    // The sizes go along because a string_view need not end in a null character.
    const QString path = folder.resourcePath(QString::fromUtf8(name.data(), qsizetype(name.size())),
                                             QString::fromUtf8(type.data(), qsizetype(type.size())));
    if (!QFileInfo(path).isFile()) return nullptr;
    QString error;
    const QVariantMap map = InfoList::read(path, &error);
    // A parse error gives null, but an empty map without an error gives an empty dictionary.
    if (!error.isEmpty()) return nullptr;
    return toDictionary(map);
}

void ResourcePropertyLists::install(const ApplicationFolder& folder) {
    // The lambda holds its own copy of folder, so the caller's may be gone when a list is read.
    ApplicationResources::setPropertyListReader(
        [folder](std::string_view name, std::string_view type) { return read(folder, name, type); });
}

void ResourcePropertyLists::uninstall() { ApplicationResources::setPropertyListReader(nullptr); }

}  // namespace vx
