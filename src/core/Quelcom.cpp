#include "core/Quelcom.h"

#include <cmath>
#include <cstdio>

#include "core/DocumentHooks.h"
#include "core/ForkLoops.h"
#include "core/LinkEpoch.h"
#include "core/UndoRecorder.h"
#include "platform/Array.h"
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
    dateOfBirth_ = static_cast<double>(microsecondStamp());
}

Quelcom::~Quelcom() {
    // Nothing owns this node any more, so no operand lists it as a user and no couple holds it.
    // What remains are plain back-links kept by forks: give them up.
    std::vector<Quelcom*> users = builtOnMe_.distinct();
    NodeSet self{this};
    for (Quelcom* u : users)
        if (ForkLoops* f = u->operation() ? u->operation()->asFork() : nullptr;
            f && f->externalOperands().contains(this))
            f->disengageExternalOperandsInside(self);
    for (const Ref<Quelcom>& f : loops_)
        if (f.get() != this && f->operation())
            if (ForkLoops* fl = f->operation()->asFork()) fl->forgetLoopNode(this);
    if (operation_ && operation_->representant() == this) operation_->setRepresentant(nullptr);
    // Release a chain of aliases owned only through this node link by link, not by recursion.
    Ref<Quelcom> next = std::move(indirection_);
    while (next && next->retainCount() == 1) {
        Ref<Quelcom> after = std::move(next->indirection_);
        next = std::move(after);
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
    radius_ = other.radius_;
    dateOfBirth_ = other.dateOfBirth_ + 1.0;
}

// --- links -----------------------------------------------------------------------------------

UndoRecorder* Quelcom::undoRecorder() const { return document_ ? document_->undoRecorder() : nullptr; }

void Quelcom::setOperation(Operation* op) {
    // The operation being computed may be the one replaced: it lives until its run ends.
    if (flags_.beingUpdated && !retiredOperation_ && operation_.get() != op) {
        retiredOperation_ = operation_;
        flags_.retired = true;
    }
    if (operation_.get() == op) return;
    operation_ = op;
    flags_.operated = op != nullptr;
    linkEpoch::bump();
}

void Quelcom::setFather(Quelcom* container) {
    if (father_ == this) return;
    Quelcom* old = father_;
    recordUndo(undoRecorder(), this, "setFather:", old,
               [self = Ref<Quelcom>(this), old] { self->setFather(old); });
    father_ = container;
}

void Quelcom::setBubble(Quelcom* scope) {
    Quelcom* old = bubble_;
    recordUndo(undoRecorder(), this, "setBubble:", old,
               [self = Ref<Quelcom>(this), old] { self->setBubble(old); });
    bubble_ = scope;
    // The other outputs of an operation with several follow (a scope's own outputs do not).
    if (!operation_ || !operation_->multipleOutput()) return;
    const Class* bulle = Class::named("Bulle");
    if (bulle && isKindOf(*bulle)) return;
    for (Quelcom* out : operation_->outputs())
        if (out && out != this && out->bubble_ != scope) out->setBubble(scope);
}

void Quelcom::setIndirection(Quelcom* node) {
    // Forks and sequencers set the same alias pass after pass: only a change counts.
    if (indirection_.get() == node) return;
    indirection_ = node;
    linkEpoch::bump();
}

void Quelcom::setDocument(DocumentHooks* doc) {
    if (doc == document_) return;
    Ref<Quelcom> keep(this);  // the old registry may hold the last reference
    if (document_) document_->removeQuelcom(this);
    document_ = doc;
    if (doc) doc->addQuelcom(this);
}

String* Quelcom::name() const {
    return objDic_ ? as<String>(objDic_->objectForKey(std::string_view("NAME"))) : nullptr;
}

std::string Quelcom::nameText() const {
    String* n = name();
    return n ? n->utf8() : std::string();
}

void Quelcom::setName(std::string_view name) { setName(str(std::string(name)).get()); }

void Quelcom::setName(String* name) {
    if (name)
        objDic()->setObject(Ref<Object>(name), "NAME");
    else if (objDic_)
        objDic_->removeObjectForKey("NAME");
    updateNameFlag();
}

void Quelcom::recordName(std::string_view name) {
    if (!document_ && bubble_) setDocument(bubble_->document());
    Ref<String> old(this->name());
    recordUndo(undoRecorder(), this, "recordName:", old.get(), [self = Ref<Quelcom>(this), old] {
        self->recordName(old ? std::string_view(old->utf8()) : std::string_view());
    });
    setName(name);
}

MutableDictionary* Quelcom::objDic() {
    if (!objDic_) objDic_ = make<MutableDictionary>();
    return objDic_.get();
}

void Quelcom::setObjDic(MutableDictionary* dic) {
    objDic_ = dic;
    updateNameFlag();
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
        const Quelcom* next = fast->indirection_.get();
        if (!next) return const_cast<Quelcom*>(fast);
        fast = next->indirection_.get();
        if (!fast) return const_cast<Quelcom*>(next);
        slow = slow->indirection_.get();
        if (slow == fast) return nullptr;
    }
}

bool Quelcom::isDescendantOf(const Quelcom* container) const {
    ChainGuard guard(this);
    const Quelcom* c = container;
    for (const Quelcom* n = this; n; n = n->father_) {
        // The root container counts as none (once seen as such, for the rest of the chain too).
        if (c && n->document_ && c == n->document_->rootContainer()) c = nullptr;
        if (n->father_ == n || n == c) return true;
        if (!n->father_) return c == nullptr;
        if (!guard.step(n->father_, [](const Quelcom* q) { return q->father_; })) return false;
    }
    return false;
}

Quelcom* Quelcom::logicalLevel() const {
    if (operation_ && operation_->isInvisibleId() && operation_->flavor() == 1)
        return bubble_ ? bubble_->bubble_ : nullptr;
    return bubble_;
}

bool Quelcom::hasOperandsLocked() const { return bubble_ && bubble_->isa().name() == "Bulle"; }

Quelcom* Quelcom::isInsideLockedBulle() const {
    Quelcom* root = document_ ? document_->rootScope() : nullptr;
    Quelcom* found = nullptr;
    ChainGuard guard(bubble_);
    for (Quelcom* s = bubble_; s && s != root; s = s->bubble_) {
        if (s->operation_ && s->operation_->isLocked()) found = s;
        if (s->bubble_ == s || !guard.step(s->bubble_, [](const Quelcom* q) { return q->bubble_; })) break;
    }
    return found;
}

bool Quelcom::center(Vec3f& out) const {
    if (!flags_.hasCenter) return false;
    out = center_;
    return true;
}

void Quelcom::setCenter(const Vec3f& c) noexcept {
    center_ = c;
    flags_.hasCenter = true;
}

void Quelcom::clearCenterAndRadius() noexcept {
    flags_.hasCenter = false;
    center_ = Vec3f{};
    radius_ = 0.0f;
}

void Quelcom::aggregateCenter(const Vec3f& p, float x) {
    Vec3f c;
    if (!center(c)) {
        setCenter(p);
        radius_ = x;
        return;
    }
    // Float32 throughout, as vectors compute.
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d + x <= radius_) return;
    if (d + radius_ <= x) {
        setCenter(p);
        radius_ = x;
        return;
    }
    if (std::fabs(d) > 0.0001f) {
        const float ux = dx / d, uy = dy / d, uz = dz / d;
        const float s = (d + x - radius_) * 0.5f;
        setCenter(Vec3f{c.x + ux * s, c.y + uy * s, c.z + uz * s});
        radius_ = (x + radius_ + d) * 0.5f;
    } else {
        radius_ = std::max(radius_, x);
    }
}

void Quelcom::draw() {
    if (!indirection_) return;
    Quelcom* r = resolveIndirection();
    if (r && r != this) r->draw();
}

void Quelcom::logPhrase(std::string_view phrase) {
    Object* current = objDic()->objectForKey(std::string_view("LOG"));
    std::string text = current ? current->description() : std::string();
    text.append(phrase);
    objDic_->setObject(make<MutableString>(std::move(text)), "LOG");
}

String* Quelcom::log() const {
    return objDic_ ? as<String>(objDic_->objectForKey(std::string_view("LOG"))) : nullptr;
}

void Quelcom::clearLog() {
    if (objDic_) objDic_->removeObjectForKey("LOG");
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
    for (const Ref<Quelcom>& f : loops_)
        if (f.get() == fork) return true;
    return false;
}

void Quelcom::addToLoop(Quelcom* fork) {
    if (fork && !isInLoop(fork)) loops_.emplace_back(fork);
}

// --- deletion --------------------------------------------------------------------------------

void Quelcom::deleteQuelcomNoUpdate() {
    Ref<Quelcom> keep(this);
    detachQuelcom();
    if (operation_) operation_->detachOperandIdenticalTo(nullptr);
    if (bubble_) bubble_->removeElement(this);
    if (DocumentHooks* doc = document_) {
        doc->moveQuelcom(this, nullptr);
        doc->removeUserQuelcom(this);
        doc->removeQuelcom(this);
    }
}

void Quelcom::detachQuelcom() {
    Ref<Quelcom> keep(this);
    // Loop bookkeeping first: it holds plain links to this node and, for a fork, user counts.
    if (ForkLoops* f = operation_ ? operation_->asFork() : nullptr) {
        const std::vector<Quelcom*> content = f->loopContent().members();
        for (Quelcom* n : content)
            if (n != this) std::erase_if(n->loops_, [&](const Ref<Quelcom>& q) { return q.get() == this; });
        f->invalidateLoopContent();
    }
    for (const Ref<Quelcom>& fork : std::vector<Ref<Quelcom>>(loops_))
        if (fork.get() != this && fork->operation())
            if (ForkLoops* fl = fork->operation()->asFork()) fl->forgetLoopNode(this);
    loops_.clear();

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
    // (3) Containers that list this node forget it (the containers themselves are left alone).
    while (!whereUsed_.empty()) isNoLongerUsedIn(whereUsed_.front());
}

}  // namespace vx
