#include "core/Quelcom.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "core/DocumentHooks.h"
#include "core/ForkLoops.h"
#include "core/LinkEpoch.h"
#include "core/UndoRecorder.h"
#include "platform/Array.h"
#include "platform/Blocks.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"

namespace vx {

VX_DEFINE_CLASS(Quelcom, Object, 2)

namespace {

// Walks a chain of links (father, bubble) that may loop: answers false once the walk has come
// round, using a second pointer that moves at half speed.
class ChainGuard {
public:
    explicit ChainGuard(const Quelcom* start) : slow_(start) {}
    template <class Next>
    bool step(const Quelcom* current, Next next) {
        if (++steps_ % 2 == 0 && slow_) slow_ = next(slow_);
        return current != slow_;
    }

private:
    const Quelcom* slow_;
    size_t steps_ = 0;
};

}  // namespace

Quelcom::Quelcom() {
    flags_.regular = true;
    dateOfBirth_ = static_cast<double>(birthStamp());
}

void* Quelcom::Rest::operator new(std::size_t bytes) { return allocateBlock(bytes, BlockKind::objects); }
void Quelcom::Rest::operator delete(void* p, std::size_t bytes) noexcept { releaseBlock(p, bytes, BlockKind::objects); }
void* Quelcom::Cold::operator new(std::size_t bytes) { return allocateBlock(bytes, BlockKind::objects); }
void Quelcom::Cold::operator delete(void* p, std::size_t bytes) noexcept { releaseBlock(p, bytes, BlockKind::objects); }

Quelcom::Rest& Quelcom::rest() {
    if (!rest_) rest_.reset(new Rest);
    return *rest_;
}

Quelcom::Cold& Quelcom::cold() {
    Rest& r = rest();
    if (!r.cold) r.cold.reset(new Cold);
    return *r.cold;
}

const std::vector<Ref<Quelcom>>& Quelcom::noLoops() noexcept {
    static const std::vector<Ref<Quelcom>> none;
    return none;
}

const std::vector<Quelcom*>& Quelcom::noContainers() noexcept {
    static const std::vector<Quelcom*> none;
    return none;
}

Quelcom::~Quelcom() {
    // Nothing owns this node any more, so no operand lists it as a user and no couple holds it.
    // What remains are plain back-links kept by forks: give them up.
    // The set naming this node is only made for a fork that needs it: most nodes have none, and
    // making it costs an allocation per node destroyed.
    std::vector<Quelcom*> users = builtOnMe_.distinct();
    std::optional<NodeSet> self;
    for (Quelcom* u : users)
        if (ForkLoops* f = u->operation() ? u->operation()->asFork() : nullptr;
            f && f->externalOperands().contains(this)) {
            if (!self) self.emplace(std::initializer_list<Quelcom*>{this});
            f->disengageExternalOperandsInside(*self);
        }
    for (const Ref<Quelcom>& f : loops())
        if (f.get() != this && f->operation())
            if (ForkLoops* fl = f->operation()->asFork()) fl->forgetLoopNode(this);
    if (operation_ && operation_->representant() == this) operation_->setRepresentant(nullptr);
    // Release a chain of aliases owned only through this node link by link, not by recursion.
    Cold* c = coldIfAny();
    if (!c) return;
    Ref<Quelcom> next = std::move(c->indirection);
    while (next && next->retainCount() == 1) {
        Cold* after = next->coldIfAny();
        if (!after) break;
        Ref<Quelcom> then = std::move(after->indirection);
        next = std::move(then);
    }
}

void Quelcom::initWithOperation(Operation* op) {
    setOperation(op);
    if (op) op->setRepresentant(this);
}

// --- copying ---------------------------------------------------------------------------------

Ref<Object> Quelcom::copy() const {
    const Quelcom* r = resolveIndirection();
    if (r && r != this && &r->isa() != &Quelcom::staticClass()) return r->copy();
    return make<Quelcom>();
}

Ref<Quelcom> Quelcom::copyNode() const {
    Ref<Object> c = copy();
    return Ref<Quelcom>(as<Quelcom>(c.get()));
}

void Quelcom::copyPropertiesFrom(const Quelcom& other) {
    Vec3f c;
    if (!other.center(c)) c = Vec3f{};
    setCenter(c);
    cold().radius = other.radius();
    dateOfBirth_ = other.dateOfBirth_ + 1.0;
}

// --- links -----------------------------------------------------------------------------------

UndoRecorder* Quelcom::undoRecorder() const { return document_ ? document_->undoRecorder() : nullptr; }

void Quelcom::setOperation(Operation* op) {
    // The operation being computed may be the one replaced: it lives until its run ends.
    if (flags_.beingUpdated && operation_.get() != op && !(coldIfAny() && coldIfAny()->retiredOperation)) {
        cold().retiredOperation = operation_;
        flags_.retired = true;
    }
    if (operation_.get() == op) return;
    operation_ = op;
    flags_.operated = op != nullptr;
    linkEpoch::bump();
}

void Quelcom::setFather(Quelcom* container) {
    Quelcom* old = father();
    if (old == this) return;
    recordUndo(undoRecorder(), this, "setFather:", old,
               [self = Ref<Quelcom>(this), old] { self->setFather(old); });
    if (container || rest_) rest().father = container;
}

void Quelcom::setBubble(Quelcom* scope) {
    Quelcom* old = bubble();
    recordUndo(undoRecorder(), this, "setBubble:", old,
               [self = Ref<Quelcom>(this), old] { self->setBubble(old); });
    if (scope || rest_) rest().bubble = scope;
    // The other outputs of an operation with several follow (a scope's own outputs do not).
    if (!operation_ || !operation_->multipleOutput()) return;
    const Class* bulle = Class::named("Bulle");
    if (bulle && isKindOf(*bulle)) return;
    for (Quelcom* out : operation_->outputs())
        if (out && out != this && out->bubble() != scope) out->setBubble(scope);
}

void Quelcom::setIndirection(Quelcom* node) {
    // Forks and sequencers set the same alias pass after pass: only a change counts.
    if (indirection() == node) return;
    cold().indirection = node;
    linkEpoch::bump();
}

void Quelcom::setDocument(DocumentHooks* doc) {
    if (doc == document_) return;
    Ref<Quelcom> keep(this);  // the old registry may hold the last reference
    if (document_) document_->removeQuelcom(this);
    document_ = doc;
    if (doc) doc->addQuelcom(this);
}

String* Quelcom::name() const { return as<String>(propertyIfAny("NAME")); }

Object* Quelcom::propertyIfAny(std::string_view key) const noexcept {
    if (!rest_) return nullptr;
    if (rest_->soleName) return key == "NAME" ? rest_->soleName.get() : nullptr;
    return rest_->objDic ? rest_->objDic->objectForKey(key) : nullptr;
}

std::string Quelcom::nameText() const {
    String* n = name();
    return n ? n->utf8() : std::string();
}

void Quelcom::setName(std::string_view name) { setName(str(std::string(name)).get()); }

void Quelcom::setName(String* name) {
    if (name && !(rest_ && rest_->objDic))
        rest().soleName = name;
    else if (name)
        rest_->objDic->setObject(Ref<Object>(name), "NAME");
    else if (rest_ && rest_->soleName)
        objDic()->removeObjectForKey("NAME");  // the dictionary stays, empty, as it did
    else if (rest_ && rest_->objDic)
        rest_->objDic->removeObjectForKey("NAME");
    updateNameFlag();
}

void Quelcom::recordName(std::string_view name) {
    if (!document_ && bubble()) setDocument(bubble()->document());
    Ref<String> old(this->name());
    recordUndo(undoRecorder(), this, "recordName:", old.get(), [self = Ref<Quelcom>(this), old] {
        self->recordName(old ? std::string_view(old->utf8()) : std::string_view());
    });
    setName(name);
}

MutableDictionary* Quelcom::objDic() {
    Rest& r = rest();
    if (!r.objDic) {
        r.objDic = make<MutableDictionary>();
        if (r.soleName) r.objDic->setObject(std::move(r.soleName), "NAME");
    }
    return r.objDic.get();
}

MutableDictionary* Quelcom::objDicIfAny() const {
    if (!rest_) return nullptr;
    if (rest_->soleName) return const_cast<Quelcom*>(this)->objDic();
    return rest_->objDic.get();
}

void Quelcom::setObjDic(MutableDictionary* dic) {
    if (dic || rest_) {
        rest().objDic = dic;
        rest_->soleName = nullptr;
    }
    updateNameFlag();
}

void Quelcom::keepNameAlone() {
    MutableDictionary* dic = rest_ ? rest_->objDic.get() : nullptr;
    if (!dic || dic->retainCount() != 1 || dic->count() != 1) return;
    // The key is one the dictionary made itself (a plain string nothing else holds), as setName
    // makes: a save writes such a key again.
    const Object* key = dic->keyAt(0);
    const auto* text = as<String>(key);
    auto* value = as<String>(dic->valueAt(0));
    if (!text || !text->isMemberOf(String::staticClass()) || text->retainCount() != 1 || text->utf8() != "NAME" ||
        !value)
        return;
    Ref<String> name(value);
    rest_->objDic = nullptr;
    rest_->soleName = std::move(name);
}

void Quelcom::updateNameFlag() {
    String* n = name();
    flags_.traced = n && n->utf8().starts_with("Trace");
}

// --- queries and services --------------------------------------------------------------------

Quelcom* Quelcom::resolveIndirection() const noexcept {
    // No markers: drawing threads resolve too. A chain that comes round resolves to none.
    const Quelcom* slow = this;
    const Quelcom* fast = this;
    for (;;) {
        const Quelcom* next = fast->indirection();
        if (!next) return const_cast<Quelcom*>(fast);
        fast = next->indirection();
        if (!fast) return const_cast<Quelcom*>(next);
        slow = slow->indirection();
        if (slow == fast) return nullptr;
    }
}

bool Quelcom::isDescendantOf(const Quelcom* container) const {
    ChainGuard guard(this);
    const Quelcom* c = container;
    for (const Quelcom* n = this; n; n = n->father()) {
        // The root container counts as none (once seen as such, for the rest of the chain too).
        if (c && n->document_ && c == n->document_->rootContainer()) c = nullptr;
        if (n->father() == n || n == c) return true;
        if (!n->father()) return c == nullptr;
        if (!guard.step(n->father(), [](const Quelcom* q) { return q->father(); })) return false;
    }
    return false;
}

Quelcom* Quelcom::logicalLevel() const {
    if (operation_ && operation_->isInvisibleId() && operation_->flavor() == 1)
        return bubble() ? bubble()->bubble() : nullptr;
    return bubble();
}

bool Quelcom::hasOperandsLocked() const { return bubble() && bubble()->isa().name() == "Bulle"; }

Quelcom* Quelcom::isInsideLockedBulle() const {
    Quelcom* root = document_ ? document_->rootScope() : nullptr;
    Quelcom* found = nullptr;
    ChainGuard guard(bubble());
    for (Quelcom* s = bubble(); s && s != root; s = s->bubble()) {
        if (s->operation_ && s->operation_->isLocked()) found = s;
        if (s->bubble() == s || !guard.step(s->bubble(), [](const Quelcom* q) { return q->bubble(); })) break;
    }
    return found;
}

bool Quelcom::center(Vec3f& out) const {
    if (!flags_.hasCenter) return false;
    out = rest_->cold->center;
    return true;
}

void Quelcom::setCenter(const Vec3f& c) {
    cold().center = c;
    flags_.hasCenter = true;
}

void Quelcom::clearCenterAndRadius() noexcept {
    flags_.hasCenter = false;
    if (Cold* cd = coldIfAny()) {
        cd->center = Vec3f{};
        cd->radius = 0.0f;
    }
}

void Quelcom::aggregateCenter(const Vec3f& p, float x) {
    Vec3f c;
    if (!center(c)) {
        setCenter(p);
        rest_->cold->radius = x;
        return;
    }
    float& radius = rest_->cold->radius;
    // Float32 throughout, as vectors compute.
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d + x <= radius) return;
    if (d + radius <= x) {
        setCenter(p);
        radius = x;
        return;
    }
    if (std::fabs(d) > 0.0001f) {
        const float ux = dx / d, uy = dy / d, uz = dz / d;
        const float s = (d + x - radius) * 0.5f;
        setCenter(Vec3f{c.x + ux * s, c.y + uy * s, c.z + uz * s});
        radius = (x + radius + d) * 0.5f;
    } else {
        radius = std::max(radius, x);
    }
}

void Quelcom::draw() {
    if (!indirection()) return;
    Quelcom* r = resolveIndirection();
    if (r && r != this) r->draw();
}

void Quelcom::drawInView(DrawingView* view) {
    // An alias draws what it stands for in the same view, so that the textures, folders and
    // picking names of that node still reach the view.
    if (!indirection()) return draw();
    Quelcom* r = resolveIndirection();
    if (r && r != this) r->drawInView(view);
}

void Quelcom::logPhrase(std::string_view phrase) {
    Object* current = objDic()->objectForKey(std::string_view("LOG"));
    std::string text = current ? current->description() : std::string();
    text.append(phrase);
    objDic()->setObject(make<MutableString>(std::move(text)), "LOG");
}

String* Quelcom::log() const { return as<String>(propertyIfAny("LOG")); }

void Quelcom::clearLog() {
    if (rest_ && rest_->objDic) rest_->objDic->removeObjectForKey("LOG");
}

std::string Quelcom::description() const {
    String* n = name();
    char id[32];
    std::snprintf(id, sizeof id, " 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return isa().name() + "," + (operation_ ? operation_->isa().name() : std::string("(null)")) +
           " Name : " + (n ? n->utf8() : std::string("(null)")) + id;
}

std::string Quelcom::view() const {
    return description() + " / " + (operation_ ? operation_->description() : std::string("(null)"));
}

Ref<Array> Quelcom::contextMenuItems() const { return make<Array>(); }

bool Quelcom::isInLoop(const Quelcom* fork) const noexcept {
    for (const Ref<Quelcom>& f : loops())
        if (f.get() == fork) return true;
    return false;
}

void Quelcom::addToLoop(Quelcom* fork) {
    if (fork && !isInLoop(fork)) {
        cold().loops.emplace_back(fork);
        flags_.hasLoops = true;
    }
}

// --- deletion --------------------------------------------------------------------------------

void Quelcom::deleteQuelcomNoUpdate() {
    Ref<Quelcom> keep(this);
    detachQuelcom();
    if (operation_) operation_->detachOperandIdenticalTo(nullptr);
    if (Quelcom* scope = bubble()) scope->removeElement(this);
    if (DocumentHooks* doc = document_) {
        doc->moveQuelcom(this, nullptr);
        doc->removeUserQuelcom(this);
        doc->removeQuelcom(this);
    }
}

void Quelcom::dropHeldNodes() {
    setOperation(nullptr);
    if (Cold* c = coldIfAny()) c->indirection = nullptr;
    if (rest_) {
        rest_->objDic = nullptr;
        rest_->soleName = nullptr;
    }
}

void Quelcom::detachQuelcom() {
    Ref<Quelcom> keep(this);
    // Loop bookkeeping first: it holds plain links to this node and, for a fork, user counts.
    if (ForkLoops* f = operation_ ? operation_->asFork() : nullptr) {
        const std::vector<Quelcom*> content = f->loopContent().members();
        for (Quelcom* n : content)
            if (n != this && n->hasLoops()) {
                std::erase_if(n->rest_->cold->loops, [&](const Ref<Quelcom>& q) { return q.get() == this; });
                n->flags_.hasLoops = !n->rest_->cold->loops.empty();
            }
        f->invalidateLoopContent();
    }
    for (const Ref<Quelcom>& fork : std::vector<Ref<Quelcom>>(loops()))
        if (fork.get() != this && fork->operation())
            if (ForkLoops* fl = fork->operation()->asFork()) fl->forgetLoopNode(this);
    clearLoops();

    // (1) Own operands forget this node.
    if (operation_) {
        const std::vector<Quelcom*> operands = operation_->operands();
        std::vector<Ref<Quelcom>> held(operands.begin(), operands.end());
        for (Quelcom* o : operands) operation_->detachOperandIdenticalTo(o);
    }
    // (2) Users empty the slots that point here; forks drop this node from their outside operands.
    //     A routing user hands its own users over to this node as it lets go of it (deleting the
    //     routing node itself keeps their connection that way): users that arrive during the walk
    //     are walked too, so that none is left pointing at this node. Each user is met once.
    NodeSet self{this};
    NodeSet walked;
    for (;;) {
        std::vector<Quelcom*> users;
        for (Quelcom* u : builtOnMe_.distinct())
            if (!walked.contains(u)) users.push_back(u);
        if (users.empty()) break;
        std::vector<Ref<Quelcom>> heldUsers(users.begin(), users.end());
        for (Quelcom* u : users) {
            walked.insert(u);
            Operation* op = u->operation();
            if (!op) continue;
            op->detachOperandIdenticalTo(this);
            if (ForkLoops* f = op->asFork(); f && f->externalOperands().contains(this))
                f->disengageExternalOperandsInside(self);
        }
    }
    // Users left now are ones whose operations do not take this node (links out of step, as a
    // damaged file or a fork's own entries leave them): nothing names this node through them, and
    // a node that is its own such user, or two that are each other's, would keep each other alive
    // after they are gone.
    if (!builtOnMe_.empty()) builtOnMe_.clear();
    // (3) Containers that list this node forget it (the containers themselves are left alone).
    while (!whereUsed().empty()) isNoLongerUsedIn(whereUsed().front());
}

}  // namespace vx
