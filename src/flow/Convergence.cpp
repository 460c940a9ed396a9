/*
 * Searches for an iterator value by recomputing the body, reading the metric and choosing the next
 * value to try, until the metric is close enough or the iterations run out. updateDefinition
 * validates the operands on top of the table's own checks, and performOperation does nothing
 * unless the status is 0. The loop helpers declared in flow/Bucle.h make the iterator, gather the
 * body and run each pass. Beside the search, the class keeps one result node per table row:
 * inserting and removing rows edits results_ at the same index, and after the search each result
 * is pointed at its row's node.
 */
#include "flow/Convergence.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/ApplicationResources.h"
#include "core/ForkLoops.h"
#include "core/IntegerBounds.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "flow/Bucle.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Convergence, Barycenter, 0)

namespace {

VXDocument* documentOf(const Quelcom* node) { return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr; }
Parameter* numberOf(Quelcom* q) { return as<Parameter>(static_cast<Object*>(q)); }

}  // namespace

Convergence::Convergence() = default;

Convergence::~Convergence() {
    if (iterator_ && iterator_->specialLink() == representant()) iterator_->setSpecialLink(nullptr);
}

Ref<Quelcom> Convergence::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Barycenter::initWithRepresentant(node);
    addOperandWithKey(kHintKey);
    addOperandWithKey(kMetricKey);
    addOperandWithKey(kAttributesKey);
    iterator_ = makeLoopIterator(rep.get());
    return rep;
}

void Convergence::initClass() { setRowClasses(&Quelcom::staticClass(), nullptr); }

const Class& Convergence::expectedResult() const { return Parameter::staticClass(); }

Ref<Dictionary> Convergence::templateDictionary() const { return ApplicationResources::propertyList("templateConvergence", "xml"); }

// Unlike in Bucle, the node itself is not listed, in line with mainOutputValid() answering false.
std::vector<Quelcom*> Convergence::outputs() const {
    std::vector<Quelcom*> out;
    if (iterator_) out.push_back(iterator_.get());
    for (const Ref<Quelcom>& r : results_) out.push_back(r.get());
    return out;
}

// Refills one member vector, so the returned reference shows new contents after the next call.
// "Metric" is left out of the list.
const std::vector<Quelcom*>& Convergence::externalOperands() {
    external_.clear();
    for (const char* key : {kHintKey, kAttributesKey})
        if (Quelcom* q = directOperandForKey(key)) external_.push_back(q);
    return external_;
}

Ref<Quelcom> Convergence::makeResult() {
    Quelcom* node = representant();
    Ref<Quelcom> r = make<Quelcom>();
    Ref<Operation> op = make<Operation>();
    op->initWithRepresentant(r.get());
    r->setOperation(op.get());
    r->setName(kResultName);
    r->setSpecialLink(node);
    if (node) {
        if (node->bubble()) r->setBubble(node->bubble());
        if (node->document()) r->setDocument(node->document());
    }
    op->initOperandsWithKeys({kOutletKey});
    // The connection enters the node among the result's operands once.
    if (node) op->connect(node, kOutletKey);
    return r;
}

// Keeps results_[row] matched to the table row; a row beyond the end of results_ appends.
void Convergence::insertCoupleAtIndex(size_t row) {
    Barycenter::insertCoupleAtIndex(row);
    const size_t at = std::min(row, results_.size());
    results_.insert(results_.begin() + std::ptrdiff_t(at), makeResult());
}

void Convergence::removeCoupleAtIndex(size_t row) {
    Barycenter::removeCoupleAtIndex(row);
    if (row >= results_.size()) return;
    // This reference keeps the result alive after the erase, while its link is cleared and it is
    // deleted from its document.
    Ref<Quelcom> r = results_[row];
    results_.erase(results_.begin() + std::ptrdiff_t(row));
    if (r->specialLink() == representant()) r->setSpecialLink(nullptr);
    if (r->document()) r->deleteQuelcom();
}

// A row whose result still has nodes built on it is kept, whatever the table would decide.
bool Convergence::shouldDeleteCoupleAtIndex(size_t row, bool fullSoFar) {
    if (row < results_.size() && !results_[row]->builtOnMe().empty()) return false;
    return Barycenter::shouldDeleteCoupleAtIndex(row, fullSoFar);
}

void Convergence::attachOutputs() {
    Quelcom* node = representant();
    if (!node) return;
    for (Quelcom* out : outputs()) {
        out->setSpecialLink(node);
        if (node->document() && out->document() != node->document()) out->setDocument(node->document());
        if (node->bubble() && !out->bubble()) out->setBubble(node->bubble());
    }
}

// Extends the status the table left: "Hint" and "Attributes" may be absent but not of the wrong
// type, while "Metric" is required. A "Hint" that is no number with no "Metric" adds 256 and sets
// 1, giving 257 over a table status of 0.
void Convergence::updateDefinition() {
    attachOutputs();
    Barycenter::updateDefinition();
    uint32_t s = status();
    Quelcom* hint = operandForKey(kHintKey);
    Quelcom* metric = operandForKey(kMetricKey);
    Quelcom* attributes = operandForKey(kAttributesKey);
    if (hint && !numberOf(hint)) s += 256;
    if (!metric) s |= 1;
    else if (!numberOf(metric)) s += 512;
    if (attributes && !attributes->isKindOf<Data>()) s += 1024;
    setStatus(s);
    setDefined(s == 0);
    attachOutputs();
}

Convergence::Settings Convergence::readSettings() const {
    Settings out;
    auto* data = as<Data>(static_cast<Object*>(operandForKey(kAttributesKey)));
    if (!data) return out;
    // On a missing or unreadable key the target variable is left alone, so the defaults of
    // Settings stand; the answer tells whether a bound was really given.
    auto number = [&](const char* key, double& into) {
        float f = 0;
        if (Object* v = data->valueForKey(key); v && Data::readFloatFromData(v, f)) {
            into = f;
            return true;
        }
        return false;
    };
    out.land = data->valueForKey("LAND") != nullptr;
    number("TARGET", out.target);
    number("ACCURACY", out.accuracy);
    number("STEP HINT", out.step);
    double n = 30;
    if (number("ITERATION", n)) {
        // The sign is dropped and the fraction cut: -20 gives 20, and 0.5 gives 0, which means no
        // evaluation at all.
        out.iterations = truncatedClamped(std::fabs(n), 0, kMaxIterations);
        // Tested against the maximum plus one because truncation alone is not a cut: 100000.7
        // becomes 100000 silently, 100001 is logged.
        if (!(std::fabs(n) < double(kMaxIterations) + 1)) log("Convergence of " + std::to_string(n) + " iterations cut to " + std::to_string(kMaxIterations));
    }
    out.hasMin = number("MIN", out.min);
    out.hasMax = number("MAX", out.max);
    return out;
}

bool Convergence::runBody(VXDocument* doc) { return runLoopBody(doc, iterator_.get(), bodyList_); }

uint32_t Convergence::performOperation() {
    Parameter* out = numberOf(representant());
    if (status() != 0 || !out || !iterator_) return result::kIrregular;
    VXDocument* doc = documentOf(out);
    refreshLoopBody(doc, iterator_.get(), out, body_, bodyList_, cacheUpdateId_, gathered_);
    // Checked at each computation, not only after a refill: an edit that re-marks a fork's loop
    // without reaching this node gives the fork its outside operands again.
    if (disengageForksCrossingBody()) {
        // The update id has not changed, so without clearing the flag the second call would return
        // at once with the old body.
        gathered_ = false;
        refreshLoopBody(doc, iterator_.get(), out, body_, bodyList_, cacheUpdateId_, gathered_);
    }
    const Settings set = readSettings();
    const double inf = std::numeric_limits<double>::infinity();
    // Looks the operand up at each call, since refreshDefinition may run between evaluations.
    auto metricValue = [&] {
        Parameter* m = numberOf(operandForKey(kMetricKey));
        return m ? double(m->value()) : 0.0;
    };

    Parameter* hint = numberOf(operandForKey(kHintKey));
    double x = hint ? hint->value() : out->value();
    // With a hint, at least one evaluation is made if iterations allow. Without one, the search
    // resumes from the node's last value and can stop at once if the metric already fits.
    bool first = hint != nullptr;
    iterator_->setValue(float(x));
    iterator_->setForcedUpdate();
    double m = metricValue();
    int64_t i = 0;
    // In an edge search, a metric equal to the target means inside the region, not finished, so
    // only a near miss stops it. With target 1 and accuracy 0.01, 1 goes on and 0.995 stops; a
    // metric that is only 0 or 1 uses up the iterations.
    const double limit = set.land ? set.target : inf;
    bool hasE = false, hasU = false;
    double e = 0, u = 0;
    for (;;) {
        if (i >= set.iterations) break;
        if (!first && m != limit && std::fabs(m - set.target) < set.accuracy) break;
        ++i;
        first = false;
        // The bounds before each evaluation: a value that is no number takes the bound.
        double v = iterator_->value();
        if (set.hasMin && !(v >= set.min)) v = set.min;
        // Applied after "MIN", so "MAX" wins if the two are crossed.
        if (set.hasMax && !(v <= set.max)) v = set.max;
        iterator_->setValue(float(v));
        runBody(doc);
        if (indirected()) {
            refreshDefinition();
            if (status() != 0) break;
        }
        const double xPrev = x, mPrev = m;
        // Read back from the iterator so that x is the value really tried, after clamping and
        // rounding to float.
        x = iterator_->value();
        m = metricValue();
        if (set.land) {
            // e starts as the first value found inside the region and u is the latest found
            // outside; once both exist, they bracket the border.
            if (m == set.target && !hasE) {
                e = x;
                hasE = true;
            }
            if (m != set.target) {
                u = x;
                hasU = true;
            }
        }
        double y;
        // A secant needs two evaluated points, so the first move is simply "STEP HINT".
        if (i == 1) {
            y = x + set.step;
        } else if (!set.land) {
            const double d = m - mPrev;
            // Secant step: x going from 1 to 2 with the metric going from 1 to 4 and target 9
            // gives 2 + 5 * 1 / 3, about 3.67. A flat metric would divide by zero, so it goes
            // halfway back to the previous x instead.
            y = std::fabs(d) > 0 ? x - (m - set.target) * (x - xPrev) / d : x - 0.5 * (x - xPrev);
        } else if (hasE && hasU) {
            // Bisection: the tried value replaces the end on its own side. With e = 2 and u = 6,
            // finding 4 inside moves e to 4 and tries 5.
            if (m == set.target) {
                y = (x + u) / 2;
                e = x;
            } else {
                y = (x + e) / 2;
                u = x;
            }
        } else if (hasU) {
            // No inside point yet. This is the secant step written with the ratio of the distances
            // to the target: x from 2 to 4 with distances 8 then 2 gives 0.25, so 4 + 0.25 * 2 /
            // 0.75, about 4.67. A ratio of size 0.5 to 1.5 shows no clear trend, and the other
            // side of xPrev is tried.
            const double ratio = (m - set.target) / (mPrev - set.target);
            y = std::fabs(std::fabs(ratio) - 1) > 0.5 ? x + ratio * (x - xPrev) / (1 - ratio) : 1.5 * xPrev - 0.5 * x;
        } else {
            // Only inside points so far: each move crosses to the other side and grows by half, so
            // 2, 4 is followed by 1, then 5.5, until an outside point turns up.
            y = 1.5 * xPrev - 0.5 * x;
        }
        iterator_->setValue(float(y));
    }
    out->setValue(iterator_->value());
    // Done after the search, so a result follows the row's node as the last pass left it.
    for (size_t j = 0; j < results_.size(); ++j) results_[j]->setIndirection(operandForKey(kPointTable, j));
    return result::kChanged;
}

bool Convergence::disengageForksCrossingBody() {
    // A fork whose loop runs through a result (a row's node after the search) may list body nodes
    // among the operands entering its loop from outside. Body nodes only hold trial values while
    // the search runs: a fork woken by them would take its feed before the search has given it a
    // new one. The loop reaches the fork through the results instead.
    bool dropped = false;
    for (const Ref<Quelcom>& r : results_)
        for (const Ref<Quelcom>& f : r->loops()) {
            Operation* op = f->operation();
            ForkLoops* fork = op ? op->asFork() : nullptr;
            if (!fork) continue;
            bool crosses = false;
            for (Quelcom* m : fork->externalOperands())
                if (body_.contains(m)) {
                    crosses = true;
                    break;
                }
            if (!crosses) continue;
            fork->disengageExternalOperandsInside(body_);
            dropped = true;
        }
    return dropped;
}

void Convergence::willDie() {
    if (!iterator_) return;
    if (iterator_->specialLink() == representant()) iterator_->setSpecialLink(nullptr);
}

void Convergence::encodeWithCoder(TypedArchiver& coder) const {
    Barycenter::encodeWithCoder(coder);
    coder.encodeObject(iterator_.get());
    Ref<MutableArray> list = make<MutableArray>();
    for (const Ref<Quelcom>& r : results_) list->addObject(r.get());
    coder.encodeObject(list.get());
}

// Both objects are read before either is examined, so a bad iterator does not shift the stream.
// List elements that are not nodes are skipped.
void Convergence::initWithCoder(TypedUnarchiver& coder) {
    Barycenter::initWithCoder(coder);
    Ref<Object> it = coder.decodeObject();
    Ref<Object> list = coder.decodeObject();
    iterator_ = Ref<Parameter>(as<Parameter>(it.get()));
    if (!iterator_) {
        vx::log("Convergence iterator is not a number: a new one is made");
        iterator_ = makeLoopIterator(representant());
    }
    results_.clear();
    if (auto* a = as<Array>(list.get()))
        for (const Ref<Object>& o : *a)
            if (auto* q = as<Quelcom>(o.get())) results_.emplace_back(q);
    if (Quelcom* node = representant(); node && node->bubble()) node->setBubble(node->bubble());
    cacheUpdateId_ = 0;
    gathered_ = false;
    body_.clear();
    bodyList_.clear();
}

}  // namespace vx
