#include "core/Quelcom.h"

#include <cmath>
#include <cstdio>
#include <optional>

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

Quelcom::Quelcom() : rest_(std::make_unique<Rest>()) {
    flags_.regular = true;
    dateOfBirth_ = static_cast<double>(microsecondStamp());
}

const std::vector<Ref<Quelcom>>& Quelcom::noLoops() noexcept {
    static const std::vector<Ref<Quelcom>> none;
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
    for (const Ref<Quelcom>& f : rest_->loops)
        if (f.get() != this && f->operation())
            if (ForkLoops* fl = f->operation()->asFork()) fl->forgetLoopNode(this);
    if (operation_ && operation_->representant() == this) operation_->setRepresentant(nullptr);
    // Release a chain of aliases owned only through this node link by link, not by recursion.
    Ref<Quelcom> next = std::move(rest_->indirection);
    while (next && next->retainCount() == 1) {
        Ref<Quelcom> after = std::move(next->rest_->indirection);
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
    rest_->radius = other.rest_->radius;
    dateOfBirth_ = other.dateOfBirth_ + 1.0;
}

// --- links -----------------------------------------------------------------------------------

UndoRecorder* Quelcom::undoRecorder() const { return document_ ? document_->undoRecorder() : nullptr; }

void Quelcom::setOperation(Operation* op) {
    // The operation being computed may be the one replaced: it lives until its run ends.
    if (flags_.beingUpdated && !rest_->retiredOperation && operation_.get() != op) {
        rest_->retiredOperation = operation_;
        flags_.retired = true;
    }
    if (operation_.get() == op) return;
    operation_ = op;
    flags_.operated = op != nullptr;
    linkEpoch::bump();
}

void Quelcom::setFather(Quelcom* container) {
    if (rest_->father == this) return;
    Quelcom* old = rest_->father;
    recordUndo(undoRecorder(), this, "setFather:", old,
               [self = Ref<Quelcom>(this), old] { self->setFather(old); });
    rest_->father = container;
}

void Quelcom::setBubble(Quelcom* scope) {
    Quelcom* old = rest_->bubble;
    recordUndo(undoRecorder(), this, "setBubble:", old,
               [self = Ref<Quelcom>(this), old] { self->setBubble(old); });
    rest_->bubble = scope;
    // The other outputs of an operation with several follow (a scope's own outputs do not).
    if (!operation_ || !operation_->multipleOutput()) return;
    const Class* bulle = Class::named("Bulle");
    if (bulle && isKindOf(*bulle)) return;
    for (Quelcom* out : operation_->outputs())
        if (out && out != this && out->rest_->bubble != scope) out->setBubble(scope);
}

void Quelcom::setIndirection(Quelcom* node) {
    // Forks and sequencers set the same alias pass after pass: only a change counts.
    if (rest_->indirection.get() == node) return;
    rest_->indirection = node;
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
    return rest_->objDic ? as<String>(rest_->objDic->objectForKey(std::string_view("NAME"))) : nullptr;
}

std::string Quelcom::nameText() const {
    String* n = name();
    return n ? n->utf8() : std::string();
}

void Quelcom::setName(std::string_view name) { setName(str(std::string(name)).get()); }

void Quelcom::setName(String* name) {
    if (name)
        objDic()->setObject(Ref<Object>(name), "NAME");
    else if (rest_->objDic)
        rest_->objDic->removeObjectForKey("NAME");
    updateNameFlag();
}

void Quelcom::recordName(std::string_view name) {
    if (!document_ && rest_->bubble) setDocument(rest_->bubble->document());
    Ref<String> old(this->name());
    recordUndo(undoRecorder(), this, "recordName:", old.get(), [self = Ref<Quelcom>(this), old] {
        self->recordName(old ? std::string_view(old->utf8()) : std::string_view());
    });
    setName(name);
}

MutableDictionary* Quelcom::objDic() {
    if (!rest_->objDic) rest_->objDic = make<MutableDictionary>();
    return rest_->objDic.get();
}

void Quelcom::setObjDic(MutableDictionary* dic) {
    rest_->objDic = dic;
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
        const Quelcom* next = fast->rest_->indirection.get();
        if (!next) return const_cast<Quelcom*>(fast);
        fast = next->rest_->indirection.get();
        if (!fast) return const_cast<Quelcom*>(next);
        slow = slow->rest_->indirection.get();
        if (slow == fast) return nullptr;
    }
}

bool Quelcom::isDescendantOf(const Quelcom* container) const {
    ChainGuard guard(this);
    const Quelcom* c = container;
    for (const Quelcom* n = this; n; n = n->rest_->father) {
        // The root container counts as none (once seen as such, for the rest of the chain too).
        if (c && n->document_ && c == n->document_->rootContainer()) c = nullptr;
        if (n->rest_->father == n || n == c) return true;
        if (!n->rest_->father) return c == nullptr;
        if (!guard.step(n->rest_->father, [](const Quelcom* q) { return q->rest_->father; })) return false;
    }
    return false;
}

Quelcom* Quelcom::logicalLevel() const {
    if (operation_ && operation_->isInvisibleId() && operation_->flavor() == 1)
        return rest_->bubble ? rest_->bubble->rest_->bubble : nullptr;
    return rest_->bubble;
}

bool Quelcom::hasOperandsLocked() const { return rest_->bubble && rest_->bubble->isa().name() == "Bulle"; }

Quelcom* Quelcom::isInsideLockedBulle() const {
    Quelcom* root = document_ ? document_->rootScope() : nullptr;
    Quelcom* found = nullptr;
    ChainGuard guard(rest_->bubble);
    for (Quelcom* s = rest_->bubble; s && s != root; s = s->rest_->bubble) {
        if (s->operation_ && s->operation_->isLocked()) found = s;
        if (s->rest_->bubble == s || !guard.step(s->rest_->bubble, [](const Quelcom* q) { return q->rest_->bubble; })) break;
    }
    return found;
}

bool Quelcom::center(Vec3f& out) const {
    if (!flags_.hasCenter) return false;
    out = rest_->center;
    return true;
}

void Quelcom::setCenter(const Vec3f& c) noexcept {
    rest_->center = c;
    flags_.hasCenter = true;
}

void Quelcom::clearCenterAndRadius() noexcept {
    flags_.hasCenter = false;
    rest_->center = Vec3f{};
    rest_->radius = 0.0f;
}

void Quelcom::aggregateCenter(const Vec3f& p, float x) {
    Vec3f c;
    if (!center(c)) {
        setCenter(p);
        rest_->radius = x;
        return;
    }
    // Float32 throughout, as vectors compute.
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d + x <= rest_->radius) return;
    if (d + rest_->radius <= x) {
        setCenter(p);
        rest_->radius = x;
        return;
    }
    if (std::fabs(d) > 0.0001f) {
        const float ux = dx / d, uy = dy / d, uz = dz / d;
        const float s = (d + x - rest_->radius) * 0.5f;
        setCenter(Vec3f{c.x + ux * s, c.y + uy * s, c.z + uz * s});
        rest_->radius = (x + rest_->radius + d) * 0.5f;
    } else {
        rest_->radius = std::max(rest_->radius, x);
    }
}

void Quelcom::draw() {
    if (!rest_->indirection) return;
    Quelcom* r = resolveIndirection();
    if (r && r != this) r->draw();
}

void Quelcom::drawInView(DrawingView* view) {
    // An alias draws what it stands for in the same view, so that the textures, folders and
    // picking names of that node still reach the view.
    if (!rest_->indirection) return draw();
    Quelcom* r = resolveIndirection();
    if (r && r != this) r->drawInView(view);
}

void Quelcom::logPhrase(std::string_view phrase) {
    Object* current = objDic()->objectForKey(std::string_view("LOG"));
    std::string text = current ? current->description() : std::string();
    text.append(phrase);
    rest_->objDic->setObject(make<MutableString>(std::move(text)), "LOG");
}

String* Quelcom::log() const {
    return rest_->objDic ? as<String>(rest_->objDic->objectForKey(std::string_view("LOG"))) : nullptr;
}

void Quelcom::clearLog() {
    if (rest_->objDic) rest_->objDic->removeObjectForKey("LOG");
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
    for (const Ref<Quelcom>& f : rest_->loops)
        if (f.get() == fork) return true;
    return false;
}

void Quelcom::addToLoop(Quelcom* fork) {
    if (fork && !isInLoop(fork)) {
        rest_->loops.emplace_back(fork);
        flags_.hasLoops = true;
    }
}

// --- deletion --------------------------------------------------------------------------------

void Quelcom::deleteQuelcomNoUpdate() {
    Ref<Quelcom> keep(this);
    detachQuelcom();
    if (operation_) operation_->detachOperandIdenticalTo(nullptr);
    if (rest_->bubble) rest_->bubble->removeElement(this);
    if (DocumentHooks* doc = document_) {
        doc->moveQuelcom(this, nullptr);
        doc->removeUserQuelcom(this);
        doc->removeQuelcom(this);
    }
}

void Quelcom::dropHeldNodes() {
    setOperation(nullptr);
    rest_->indirection = nullptr;
    rest_->objDic = nullptr;
}

void Quelcom::detachQuelcom() {
    Ref<Quelcom> keep(this);
    // Loop bookkeeping first: it holds plain links to this node and, for a fork, user counts.
    if (ForkLoops* f = operation_ ? operation_->asFork() : nullptr) {
        const std::vector<Quelcom*> content = f->loopContent().members();
        for (Quelcom* n : content)
            if (n != this && n->hasLoops()) {
                std::erase_if(n->rest_->loops, [&](const Ref<Quelcom>& q) { return q.get() == this; });
                n->flags_.hasLoops = !n->rest_->loops.empty();
            }
        f->invalidateLoopContent();
    }
    for (const Ref<Quelcom>& fork : std::vector<Ref<Quelcom>>(rest_->loops))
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
    while (!rest_->whereUsed.empty()) isNoLongerUsedIn(rest_->whereUsed.front());
}

}  // namespace vx
