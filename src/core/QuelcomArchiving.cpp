// The node frame of archives and the single-node data representation.
#include <algorithm>
#include <charconv>

#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/SingleNodeData.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/Set.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

void Quelcom::encodeWithCoder(TypedArchiver& coder) const {
    NodeCoderContext* ctx = NodeCoderContext::of(coder);
    if (ctx) {
        ctx->addToRepository(isa());
        // Only an operation that is written: a vignette's protocol never is, and cannot be made.
        if (const Object* written = archivedOperation()) ctx->addToRepository(written->isa());
    }
    const Object* op = archivedOperation();
    coder.encodeObject(op);
    if (!op) encodeExplicitlyWithCoder(coder);
    if (rest_ && rest_->soleName) {
        // The dictionary the name stands for, as the node made it ("NAME" first), written without
        // making it: a save meets every node twice.
        coder.encodeNewObject(MutableDictionary::staticClass(), [&] {
            coder.encodeInt(1);
            coder.encodeNewString("NAME");
            coder.encodeObject(rest_->soleName.get());
        });
    } else {
        coder.encodeObject(rest_ ? rest_->objDic.get() : nullptr);
    }
    const NodeSet* scope = ctx ? ctx->scope() : nullptr;
    coder.encodeChar(scope ? 0 : int8_t(flags_.drawingInhibitor));

    // The users as a new counted set of them writes them, each with its count at once (a damaged
    // file may have given a user any count).
    const bool compact = !scope && ctx && ctx->isCompact();
    const auto written = [&](const Quelcom* u, uint32_t c) {
        return c > 0 && u->linksPersistently() && (scope ? scope->contains(u) : !(compact && u->isVignette()));
    };
    uint32_t users = 0;
    builtOnMe_.forEach([&](Quelcom* u, uint32_t c) { users += written(u, c) ? 1 : 0; });
    coder.encodeNewObject(CountedSet::staticClass(), [&] {
        coder.encodeUnsigned(users);
        builtOnMe_.forEach([&](Quelcom* u, uint32_t c) {
            if (!written(u, c)) return;
            coder.encodeObject(u);
            coder.encodeUnsigned(c);
        });
    });

    Quelcom* container = father();
    coder.encodeObject(scope && container && !scope->contains(container) ? nullptr : container);
    const std::vector<Quelcom*>& containers = whereUsed();
    const auto inScope = [&](const Quelcom* c) { return !scope || scope->contains(c); };
    const auto inList = static_cast<size_t>(std::count_if(containers.begin(), containers.end(), inScope));
    if (inList == 0 && !scope) {
        coder.encodeObject(nullptr);
    } else {
        coder.encodeNewObject(MutableArray::staticClass(), [&] {
            coder.encodeInt(static_cast<int32_t>(inList));
            for (Quelcom* c : containers)
                if (inScope(c)) coder.encodeObject(c);
        });
    }
    coder.encodeConditionalObject(specialLink());
}

void Quelcom::initWithCoder(TypedUnarchiver& coder) {
    if (NodeCoderContext* ctx = NodeCoderContext::of(coder)) ctx->beginReading(this);
    const int v = coder.versionForClassName("Quelcom");
    dateOfBirth_ = secondsSinceReferenceDate();

    // The explicit part follows exactly when the writer had no operation to write.
    // Links where the node keeps none or takes its own count: the reader holds what it read.
    Object* first = coder.decodeObjectLink();
    if (first && !operation_) {
        if (auto* op = as<Operation>(first)) {
            if (!op->representant() || op->representant() == this) initWithOperation(op);
        }
    }
    Object* dic = nullptr;
    const bool dicRead = !first && decodeExplicitlyOrProperties(coder, dic);
    if (!dicRead) dic = coder.decodeObjectLink();
    if (auto* d = as<MutableDictionary>(dic))
        setObjDic(d);
    else if (auto* d2 = as<Dictionary>(dic))
        setObjDic(d2->mutableCopy().get());
    clearLog();
    if (operation_) operation_->updateDefinition();

    flags_.drawingInhibitor = coder.decodeChar() != 0;

    // The users and the containers are copied out: the reader may let the set and the list go.
    Object* users = coder.decodeTransientObjectLink();
    if (auto* set = as<Set>(users)) {
        const bool counted = set->isKindOf<CountedSet>();
        for (const auto& e : set->entries())
            if (auto* u = as<Quelcom>(e.key.get())) builtOnMe_.add(u, counted ? e.value : 1);
    }

    Quelcom* container = as<Quelcom>(coder.decodeObjectLink());
    if (container || rest_) rest().father = container;
    Object* wu = coder.decodeTransientObjectLink();
    if (auto* list = as<Array>(wu)) {
        for (const Ref<Object>& c : list->objects())
            if (auto* q = as<Quelcom>(c.get())) rest().whereUsed.push_back(q);
    }

    if (v >= 2) {
        setSpecialLink(as<Quelcom>(coder.decodeObjectLink()));
    } else {
        Operation* fop = container ? container->operation() : nullptr;
        setSpecialLink(fop && fop->multipleOutput() ? container : nullptr);
    }
    flags_.decoded = true;
    flags_.regular = true;
    if (Cold* c = coldIfAny()) c->indirection = nullptr;
    if (NodeCoderContext* ctx = NodeCoderContext::of(coder)) ctx->addToDepot(this);
}

const char* Quelcom::cl() const noexcept { return flags_.decoded ? isa().name().c_str() : nullptr; }

// --- single-node data ------------------------------------------------------------------------

std::string Quelcom::versionedClass() const { return isa().name() + "-" + std::to_string(isa().version()); }

std::vector<uint8_t> Quelcom::dataRepresentation() const {
    TypedArchiver archiver;
    archiver.encodeObject(str(versionedClass()).get());
    encodeExplicitlyWithCoder(archiver);
    return archiver.data();
}

namespace {

struct Header {
    std::string className;
    bool hasVersion = false;
    int32_t version = 0;
};

// Reads the header string of a data representation; false when the first object is not a string.
bool readHeader(TypedUnarchiver& coder, Header& h) {
    Ref<Object> o = coder.decodeObject();
    auto* s = as<String>(o.get());
    if (!s) return false;
    const std::string& text = s->utf8();
    // The first dash splits the header: "Parameter-3" gives class "Parameter" and version 3, while
    // "Parameter" alone gives the name and leaves hasVersion false.
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        h.className = text;
        return true;
    }
    h.className = text.substr(0, dash);
    h.hasVersion = true;
    const int64_t v = parseLeadingInteger(std::string_view(text).substr(dash + 1));
    // Clamped before narrowing, so 5000000000 becomes 2147483647 instead of wrapping to another
    // number.
    h.version = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// Has to run before the explicit value is read: resolveVersion looks up this property when the
// coder knows no version for the class. A header without a version leaves the property as it was.
void storeClassVersion(Quelcom& node, const Header& h) {
    if (h.hasVersion) node.objDic()->setObject(Number::withInt(h.version), "Class Version");
}

}  // namespace

Ref<Quelcom> Quelcom::initFromData(std::span<const uint8_t> data) {
    try {
        TypedUnarchiver coder(data);
        singleNodeData::keepToPlainValues(coder);
        Header h;
        if (!readHeader(coder, h)) return nullptr;
        // Outside input: only the value classes of the allow-list are made from a header.
        const Class* c = Class::named(h.className);
        if (!c || !c->isSubclassOf(Quelcom::staticClass()) || !singleNodeData::mayMake(*c)) {
            if (c) vx::log("Single-node data names the class " + h.className + ", which is not made from data");
            return nullptr;
        }
        Ref<Object> made = c->create();
        Ref<Quelcom> node(as<Quelcom>(made.get()));
        if (!node) return nullptr;
        storeClassVersion(*node, h);
        node->initExplicitlyWithCoder(coder);
        return node;
    } catch (const std::exception&) {
        return nullptr;  // truncated or malformed data gives no node
    }
}

bool Quelcom::checkClassAndInitFromData(std::span<const uint8_t> data) {
    try {
        TypedUnarchiver coder(data);
        singleNodeData::keepToPlainValues(coder);
        Header h;
        const Class* c = readHeader(coder, h) ? Class::named(h.className) : nullptr;
        if (!c || !isKindOf(*c)) {
            vx::log("Class mismatch " + description());
            return false;
        }
        // Read into a scratch node first, so that data that turns out truncated changes nothing.
        if (isa().canCreate()) {
            TypedUnarchiver trial(data);
            singleNodeData::keepToPlainValues(trial);
            Header ignored;
            readHeader(trial, ignored);
            Ref<Object> scratch = isa().create();
            if (auto* q = as<Quelcom>(scratch.get())) {
                storeClassVersion(*q, h);
                q->initExplicitlyWithCoder(trial);
            }
        }
        storeClassVersion(*this, h);
        initExplicitlyWithCoder(coder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t Quelcom::resolveVersion(const TypedUnarchiver& coder) const {
    int32_t v = coder.versionForClassName(isa().name());
    if (v == TypedUnarchiver::kNotFound)
        if (auto* n = as<Number>(propertyIfAny("Class Version"))) v = n->intValue();
    const int32_t running = isa().version();
    if (static_cast<uint32_t>(v) > static_cast<uint32_t>(running)) {
        logf("Class version conflict may cause crash (%s %d > %d)", isa().name().c_str(), v, running);
        return running;
    }
    return v;
}

Ref<Quelcom> Quelcom::readFromData(Object* object) { return Ref<Quelcom>(as<Quelcom>(object)); }

Ref<Quelcom> Quelcom::readFromData(const Class& nodeClass, Object* object) {
    using Reader = Ref<Quelcom>(Object*);
    // A reader registered by the class wins and may convert objects that are not nodes; without
    // one, only an object that is already a node is answered.
    if (const auto* m = nodeClass.method<Reader>("readFromData:")) return (*m)(object);
    return readFromData(object);
}

}  // namespace vx
