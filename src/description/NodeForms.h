#pragma once
// What a class adds to a node entry beyond the fields every node has: the JSON form of a
// constant's value ("value") and of an operation's own fields ("state"). Forms are registered per
// class and found through the superclass chain, so a new class gets the form of its nearest
// described ancestor, or none. A constant of a class without a value form is described by its
// single-node data representation ("archived"), which every node class has.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "description/ValueJson.h"

namespace vx {
class Class;
class Operation;
class Quelcom;
}  // namespace vx

namespace vx::description {

struct ValueForm {
    // The "value" of a constant node.
    std::function<Json(const Quelcom& node, const NodeLinks& links)> describe;
    // Sets the value; false with errors recorded when the JSON is of the wrong kind.
    std::function<bool(const Json& value, Quelcom& node, NodeLinks& links, const JsonPath& path, Errors& errors)> apply;
};

struct StateForm {
    // The operation's own fields, as an object; empty when they hold what a new operation holds.
    std::function<Json(const Operation& op)> describe;
    std::function<bool(const Json& state, Operation& op, const JsonPath& path, Errors& errors)> apply;
};

// Operands an operation keeps in fields of its own rather than under keys of its operand table
// (a Sphere's centre and radius): a description writes them under "operands" like any other.
struct FieldOperandsForm {
    std::vector<std::string> keys;
    std::function<Quelcom*(const Operation& op, std::string_view key)> get;
    std::function<void(Operation& op, std::string_view key, Quelcom* node)> connect;
};

void registerValueForm(const Class& nodeClass, ValueForm form);
void registerStateForm(const Class& operationClass, StateForm form);
// The form of the class or of its nearest ancestor that has one; none otherwise.
const ValueForm* valueFormFor(const Class& nodeClass);
const StateForm* stateFormFor(const Class& operationClass);
void registerFieldOperandsForm(const Class& operationClass, FieldOperandsForm form);
const FieldOperandsForm* fieldOperandsFormFor(const Class& operationClass);

// The state forms of the list and value operations (ListStateForms.cpp).
void registerListStateForms();
// The forms of the geometry operations (GeometryForms.cpp).
void registerGeometryForms();

// Registers every class the descriptions know (all engine layers) and their forms (idempotent).
void registerDescriptionClasses();

}  // namespace vx::description
