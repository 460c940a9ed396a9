// A node whose only property is its name keeps the name alone: files are written as they were with
// the dictionary, and a dictionary a file shares between nodes stays shared.
#include "FormatTestSupport.h"

#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"

using namespace vx;

namespace vxtest {
namespace {

class NodePropertiesTest : public FormatTest {
protected:
    // Three named constants and a computation; with `dictionaries`, each node's dictionary is made
    // before its name is set (so it holds the name in it from the start).
    void build(VXDocument& doc, bool dictionaries) {
        auto place = [&](const Ref<Quelcom>& n, const std::string& name) {
            if (dictionaries) n->objDic();
            add(doc, n, name);
        };
        Ref<Parameter> a = Parameter::withValue(2.0f), b = Parameter::withValue(3.0f);
        place(a, "A");
        place(b, "B");
        Ref<Quelcom> sum = Operation::makeNode<Linear>();
        sum->operation()->connect(a.get(), "Reference parameter");
        sum->operation()->connect(b.get(), "Linear factor");
        place(sum, "Product");
        runFirstPass(doc);
    }
};

TEST_F(NodePropertiesTest, ANameAloneIsWrittenAsTheDictionaryWouldBe) {
    VXDocument& alone = newDocument();
    build(alone, false);
    VXDocument& withDictionaries = newDocument();
    build(withDictionaries, true);
    ASSERT_EQ(named(alone, "A")->objDicIfMade(), nullptr);
    ASSERT_NE(named(withDictionaries, "A")->objDicIfMade(), nullptr);
    for (std::string_view type : {DocumentFormats::kPimFormat, DocumentFormats::kCompactFormat}) {
        SCOPED_TRACE(std::string(type));
        const std::vector<uint8_t> bytes = save(alone, type);
        EXPECT_EQ(bytes, save(withDictionaries, type));
        // Loaded, the names stand alone again, and write the same.
        VXDocument& back = loaded(bytes, type == DocumentFormats::kCompactFormat);
        EXPECT_EQ(named(back, "Product")->objDicIfMade(), nullptr);
        EXPECT_EQ(save(back, type), bytes);
    }
}

TEST_F(NodePropertiesTest, ADictionarySharedByTwoNodesStaysShared) {
    VXDocument& doc = newDocument();
    build(doc, false);
    auto shared = make<MutableDictionary>();
    shared->setObject(str("Twin"), "NAME");
    named(doc, "A")->setObjDic(shared.get());
    named(doc, "B")->setObjDic(shared.get());
    const std::vector<uint8_t> bytes = save(doc);
    VXDocument& back = loaded(bytes);
    std::vector<Quelcom*> twins;
    for (Quelcom* n : back.allQuelcoms())
        if (n->nameText() == "Twin") twins.push_back(n);
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_NE(twins[0]->objDicIfMade(), nullptr);
    EXPECT_EQ(twins[0]->objDicIfMade(), twins[1]->objDicIfMade());
    EXPECT_EQ(save(back), bytes);
}

// The dictionary made from a name alone holds the name first, as it did; a name taken away
// leaves an empty dictionary, as it did.
TEST_F(NodePropertiesTest, TheDictionaryMadeLaterHoldsTheNameFirst) {
    Ref<Parameter> p = Parameter::withValue(1.0f);
    p->setName("P");
    EXPECT_EQ(p->propertyIfAny("NAME"), p->name());
    EXPECT_EQ(p->propertyIfAny("t"), nullptr);
    p->objDic()->setObject(Number::withInt(4), "t");
    ASSERT_EQ(p->objDicIfMade()->count(), 2u);
    EXPECT_EQ(as<String>(p->objDicIfMade()->keyAt(0))->utf8(), "NAME");
    EXPECT_EQ(p->nameText(), "P");

    Ref<Parameter> q = Parameter::withValue(1.0f);
    q->setName("Q");
    q->setName(static_cast<String*>(nullptr));
    ASSERT_NE(q->objDicIfAny(), nullptr);
    EXPECT_TRUE(q->objDicIfAny()->empty());
    EXPECT_EQ(q->name(), nullptr);
}

}  // namespace
}  // namespace vxtest
