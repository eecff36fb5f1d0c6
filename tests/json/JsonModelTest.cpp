// The JSON document model: node kinds and values, containers, objects with
// their name index, typed reads, ForEach, and the balanced name tree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "json/Json.h"

namespace dar {
namespace {

// Generated text converted to UTF-8 so expected texts can be written as narrow literals.
std::string Text(const TJsonBase* node) { return Utf16ToUtf8(TJson::GenerateText(node)); }

TJsonNode Parse(std::string_view utf8) {
  TJsonNode tree = TJson::ParseText(Utf8ToUtf16(utf8));
  // The check does not stop the test, so a text that fails to parse gives an empty node and the
  // test carries on.
  EXPECT_TRUE(tree) << utf8;
  return tree;
}

TEST(JsonNodes, ReportTheirKindsAndTypeNames) {
  struct Case {
    std::unique_ptr<TJsonBase> node;
    TJsonTypes type;
    const char* name;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<TJsonBase>(), jsBase, "jsBase"});
  cases.push_back({TJsonNumber::Generate(1), jsNumber, "jsNumber"});
  cases.push_back({TJsonString::Generate(u"x"), jsString, "jsString"});
  cases.push_back({TJsonBoolean::Generate(true), jsBoolean, "jsBoolean"});
  cases.push_back({std::make_unique<TJsonNull>(), jsNull, "jsNull"});
  // TJsonCustomList and TJsonObjectMethod report jsBase, not a kind of their own.
  cases.push_back({std::make_unique<TJsonCustomList>(), jsBase, "jsBase"});
  cases.push_back({TJsonList::Generate(), jsList, "jsList"});
  cases.push_back({TJsonObject::Generate(true), jsObject, "jsObject"});
  cases.push_back({TJsonObjectMethod::Generate(u"a", TJsonNumber::Generate(1)), jsBase, "jsBase"});
  for (const Case& c : cases) {
    EXPECT_EQ(c.node->SelfType(), c.type) << c.name;
    EXPECT_STREQ(c.node->SelfTypeName(), c.name);
  }
  EXPECT_STREQ(TJsonObject::StaticSelfTypeName(), "jsObject");
  EXPECT_EQ(TJsonNumber::StaticSelfType(), jsNumber);
}

TEST(JsonNodes, ValuesOfEachKind) {
  EXPECT_EQ(TJsonNumber::Generate(2.5)->Value(), Variant(2.5));
  EXPECT_EQ(TJsonString::Generate(u"\u00e7a")->Value(), Variant("\xC3\xA7" "a"));
  EXPECT_EQ(TJsonBoolean::Generate(true)->Value(), Variant(true));
  for (const TJsonNode& n : {TJsonNode(std::make_unique<TJsonNull>()), TJsonNode(TJsonList::Generate()),
                             TJsonNode(TJsonObject::Generate(true)),
                             TJsonNode(TJsonObjectMethod::Generate(u"a", TJsonNumber::Generate(1)))}) {
    // Null nodes, containers and name-value pairs have no scalar value, so Value gives a null
    // Variant.
    EXPECT_TRUE(n->Value().IsNull()) << n->SelfTypeName();
  }
  // Fresh nodes are in their initial state.
  EXPECT_EQ(TJsonNumber().Value(), Variant(0.0));
  EXPECT_EQ(TJsonString().Value(), Variant(""));
  EXPECT_EQ(TJsonBoolean().Value(), Variant(false));
}

TEST(JsonNodes, ValueWritesConvertOrKeepThePreviousValue) {
  TJsonNumber n;
  n.Value(Variant("2,5"));  // the process's decimal comma
  EXPECT_EQ(n.AsDouble(), 2.5);
  // A write that cannot be converted throws and leaves the earlier 2.5 in place.
  EXPECT_THROW(n.Value(Variant("abc")), EVariantTypeCastError);
  EXPECT_THROW(n.Value(Variant::Null()), EVariantTypeCastError);
  EXPECT_EQ(n.AsDouble(), 2.5);
  TJsonString s;
  s.Value(Variant(int32_t{12}));
  EXPECT_EQ(s.AsWideString(), u"12");
  TJsonBoolean b;
  b.Value(Variant("true"));
  EXPECT_TRUE(b.AsBoolean());
  EXPECT_THROW(b.Value(Variant("nope")), EVariantTypeCastError);
  EXPECT_TRUE(b.AsBoolean());
  TJsonNull null;
  // A TJsonNull ignores any value written to it.
  null.Value(Variant(1.0));
  EXPECT_TRUE(null.Value().IsNull());
}

TEST(JsonNodes, ScalarsHaveNoChildrenAndAnswerFieldWithThemselves) {
  const auto n = TJsonNumber::Generate(1);
  EXPECT_EQ(n->Count(), 0);
  EXPECT_EQ(n->Child(0), nullptr);
  // Field on a scalar, or on a name-value pair, returns the node itself whatever key it is given.
  EXPECT_EQ(n->Field(Variant("a")), n.get());
  EXPECT_EQ(n->Field(Variant(int32_t{0})), n.get());
  const auto pair = TJsonObjectMethod::Generate(u"a", TJsonNumber::Generate(1));
  EXPECT_EQ(pair->Count(), 0);
  EXPECT_EQ(pair->Field(Variant("a")), pair.get());
}

TEST(JsonObjects, FieldByKeyKind) {
  const TJsonNode tree = Parse(R"({"a":1,"b":2})");
  const TJsonBase* a = static_cast<const TJsonObject*>(tree.get())->OldGetField(u"a");
  EXPECT_EQ(tree->Field(Variant("a")), a);
  EXPECT_EQ(tree->Field(Variant("zz")), nullptr);
  // An integer key picks a child by position, and that child is the name-value pair, not the
  // value; 1.4 and true both pick position 1, a position past the end gives null, and a null key
  // gives the object itself.
  EXPECT_EQ(tree->Field(Variant(int32_t{0})), tree->Child(0));  // the pair
  EXPECT_EQ(tree->Field(Variant(1.4)), tree->Child(1));
  EXPECT_EQ(tree->Field(Variant(true)), tree->Child(1));
  EXPECT_EQ(tree->Field(Variant(int32_t{2})), nullptr);
  EXPECT_EQ(tree->Field(Variant::Null()), tree.get());
  EXPECT_EQ(tree->Child(0)->SelfType(), jsBase);
  EXPECT_EQ(static_cast<const TJsonObjectMethod*>(tree->Child(0))->ObjValue(), a);
}

TEST(JsonObjects, NamesMatchExactly) {
  // Both with and without the hash index, lookups compare code units exactly: no case folding,
  // accented letters included.
  for (bool useHash : {true, false}) {
    TJsonObject obj(useHash);
    obj.Add(u"Id", 1);
    obj.Add(u"\u00e9", 2);
    EXPECT_EQ(obj.IndexOfName(u"Id"), 0);
    EXPECT_EQ(obj.IndexOfName(u"ID"), -1);
    EXPECT_EQ(obj.IndexOfName(u"id"), -1);
    EXPECT_EQ(obj.IndexOfName(u"\u00c9"), -1);
    EXPECT_EQ(obj.IndexOfName(u"\u00e9"), 1);
  }
}

TEST(JsonObjects, RepeatedNamesAnswerWithTheFirstField) {
  for (bool useHash : {true, false}) {
    TJsonObject obj(useHash);
    obj.Add(u"a", 1);
    obj.Add(u"a", 2);
    EXPECT_EQ(obj.Count(), 2);
    EXPECT_EQ(obj.IndexOfName(u"a"), 0);
    EXPECT_EQ(obj.NameOf(1), u"a");
    // Position 1 answers with the value of the first field named a, 1, not its own 2; ForEach
    // likewise gives 1 twice.
    EXPECT_EQ(obj.getInt(1), 1);
    EXPECT_EQ(obj.FieldByIndex(1), obj.FieldByIndex(0));
    std::vector<std::pair<std::u16string, double>> seen;
    obj.ForEach([&](const std::u16string& name, TJsonBase* e, void*, bool&) {
      seen.emplace_back(name, e->Value().AsDouble());
    }, nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, double>>{{u"a", 1}, {u"a", 1}}));
  }
}

TEST(JsonObjects, AnEmptyNameIsFoundButTreatedAsAbsentByPosition) {
  const TJsonNode tree = Parse(R"({"":5,"b":true})");
  auto* obj = static_cast<TJsonObject*>(tree.get());
  EXPECT_EQ(obj->IndexOfName(u""), 0);
  EXPECT_EQ(obj->Field(Variant(""))->Value(), Variant(5.0));
  // Found by name and by Field, the field named "" is treated as absent by reads by position:
  // FieldByIndex gives null, getInt gives 0, and ForEach skips it.
  EXPECT_EQ(obj->FieldByIndex(0), nullptr);
  EXPECT_EQ(obj->getInt(0), 0);
  EXPECT_EQ(obj->getInt(u""), 0);
  int calls = 0;
  obj->ForEach([&](const std::u16string& name, TJsonBase*, void* data, bool&) {
    EXPECT_EQ(name, u"b");
    // The data pointer given to ForEach reaches every call unchanged.
    EXPECT_EQ(data, &calls);
    ++calls;
  }, &calls);
  EXPECT_EQ(calls, 1);
}

TEST(JsonObjects, SetFieldReplacesTheValueAndHandsBackTheOldOne) {
  TJsonObject obj(true);
  obj.Add(u"a", 1);
  TJsonNode old = obj.OldSetField(u"a", TJsonString::Generate(u"x"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Value(), Variant(1.0));
  // The old value is detached from the object and owned by the node returned.
  EXPECT_EQ(obj.IndexOfObject(old.get()), -1);
  EXPECT_EQ(Text(&obj), R"({"a":"x"})");
  // A missing name changes nothing; the value comes back to the caller.
  TJsonNode unused = obj.OldSetField(u"zz", TJsonNumber::Generate(3));
  ASSERT_TRUE(unused);
  EXPECT_EQ(Text(&obj), R"({"a":"x"})");
  // SetFieldByIndex replaces by position and also returns the value it replaced.
  TJsonNode previous = obj.SetFieldByIndex(0, TJsonBoolean::Generate(true));
  EXPECT_EQ(previous->Value(), Variant("x"));
  EXPECT_EQ(Text(&obj), R"({"a":true})");
  EXPECT_EQ(obj.IndexOfObject(obj.OldGetField(u"a")), 0);
}

TEST(JsonObjects, AChildThatIsNotAFieldIsAnInvalidCastForNameReads) {
  TJsonObject obj(true);
  obj.Add(u"a", 1);
  // SetChild puts a plain number where the name-value pair stood, so name reads at that position
  // throw, while NameOf past the end gives empty text.
  obj.SetChild(0, TJsonNumber::Generate(2));
  EXPECT_THROW(obj.NameOf(0), EInvalidCast);
  EXPECT_THROW(obj.getInt(0), EInvalidCast);
  EXPECT_EQ(obj.NameOf(1), u"");
}

// Delete keeps the field order, and the index answers as a linear search
// over the remaining fields would.
TEST(JsonObjects, DeleteShiftsLaterFieldsAndKeepsTheIndexExact) {
  struct Case {
    const char* json;
    int32_t idx;
    const char* after;
  };
  // With a repeated name the index answers with the first remaining position, so removing the
  // first a lets the second take over.
  const Case cases[] = {
      {R"({"a":1,"b":2,"c":3})", 0, R"({"b":2,"c":3})"},
      {R"({"a":1,"b":2,"c":3})", 1, R"({"a":1,"c":3})"},
      {R"({"a":1,"b":2,"c":3})", 2, R"({"a":1,"b":2})"},
      {R"({"a":1,"b":2,"a":3,"c":4})", 0, R"({"b":2,"a":3,"c":4})"},  // the second a takes over
      {R"({"a":1,"b":2,"a":3,"c":4})", 2, R"({"a":1,"b":2,"c":4})"},  // the first a stays
      {R"({"a":1,"b":2})", 5, R"({"a":1,"b":2})"},
      {R"({"a":1,"b":2})", -1, R"({"a":1,"b":2})"},
  };
  for (const Case& c : cases) {
    TJsonNode tree = Parse(c.json);
    auto* obj = static_cast<TJsonObject*>(tree.get());
    obj->Delete(c.idx);
    EXPECT_EQ(Text(obj), c.after) << c.json << " delete " << c.idx;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
      int32_t linear = -1;
      // Scanning down from the end leaves the lowest matching position, the same first match
      // IndexOfName must give.
      for (int32_t i = obj->Count() - 1; i >= 0; --i)
        if (obj->NameOf(i) == name) linear = i;
      EXPECT_EQ(obj->IndexOfName(name), linear) << c.json << " delete " << c.idx;
    }
    // A field added afterwards is found at its place.
    const int32_t added = obj->Add(u"d", 9);
    // Add returns the new field's position, which must be the last one.
    EXPECT_EQ(obj->IndexOfName(u"d"), added);
    EXPECT_EQ(added, obj->Count() - 1);
  }
}

TEST(JsonObjects, IndexFollowsFieldsAddedAfterLookupsAndRemovals) {
  TJsonObject obj(true);
  obj.Add(u"a", 1);
  EXPECT_EQ(obj.IndexOfName(u"a"), 0);
  obj.Add(u"b", 2);
  obj.Add(u"c", 3);
  obj.DeleteChild(0);  // the last field moves to position 0: [c, b]
  obj.Add(u"e", 5);
  EXPECT_EQ(obj.IndexOfName(u"e"), 2);
  EXPECT_EQ(obj.IndexOfName(u"b"), 1);
  // HashTable gives the name index directly, and it agrees with IndexOfName.
  EXPECT_EQ(obj.HashTable().IndexOf(u"e"), 2);
}

TEST(JsonLists, DeleteMovesTheLastChildIntoTheGap) {
  TJsonNode tree = Parse("[1,2,3]");
  auto* list = static_cast<TJsonList*>(tree.get());
  // Unlike the object's Delete, list Delete fills the gap with the last child, so order is not
  // kept; positions out of range change nothing.
  list->Delete(0);
  EXPECT_EQ(Text(list), "[3,2]");
  list->Delete(5);
  list->Delete(-1);
  EXPECT_EQ(Text(list), "[3,2]");
  list->Delete(1);
  EXPECT_EQ(Text(list), "[3]");
}

TEST(JsonContainers, AddReturnsThePositionOrMinusOneForNoNode) {
  TJsonList list;
  // An empty node is not added and gives -1; on an object it also leaves the name out of the
  // index.
  EXPECT_EQ(list.Add(TJsonNode()), -1);
  EXPECT_EQ(list.Add(true), 0);
  EXPECT_EQ(list.Add(2.5), 1);
  EXPECT_EQ(list.Add(int32_t{3}), 2);
  EXPECT_EQ(list.Add("\xC3\xA7"), 3);
  EXPECT_EQ(list.Add(u"w"), 4);
  EXPECT_EQ(Text(&list), "[true,2.5,3,\"\xC3\xA7\",\"w\"]");
  TJsonObject obj(true);
  EXPECT_EQ(obj.Add(u"n", TJsonNode()), -1);
  EXPECT_EQ(obj.Count(), 0);
  EXPECT_EQ(obj.IndexOfName(u"n"), -1);
  EXPECT_EQ(obj.Add(u"b", false), 0);
  EXPECT_EQ(obj.Add(u"s", "t"), 1);
  EXPECT_EQ(Text(&obj), R"({"b":false,"s":"t"})");
}

TEST(JsonContainers, ChildAccessByPosition) {
  TJsonList list;
  list.Add(int32_t{1});
  list.Add(int32_t{2});
  const TJsonBase* second = list.Child(1);
  EXPECT_EQ(list.IndexOf(second), 1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(list.Child(2), nullptr);
  EXPECT_EQ(list.Child(-1), nullptr);
  EXPECT_EQ(list.Field(Variant(int32_t{1})), second);
  // A string key on a list returns the list itself.
  EXPECT_EQ(list.Field(Variant("x")), &list);
  list.SetChild(0, TJsonString::Generate(u"z"));
  list.SetChild(7, TJsonString::Generate(u"ignored"));
  list.SetChild(1, nullptr);  // no node: nothing changes
  // SetChild out of range, or with no node, changes nothing.
  EXPECT_EQ(Text(&list), R"(["z",2])");
  std::u16string name;
  // For a list element, ElementAt gives the position as the name.
  EXPECT_EQ(list.ElementAt(1, name), second);
  EXPECT_EQ(name, u"1");
}

TEST(JsonContainers, ForEachStopsWhenAskedAndNamesListElementsByPosition) {
  const TJsonNode tree = Parse("[10,20,30]");
  std::vector<std::u16string> names;
  static_cast<const TJsonList*>(tree.get())->ForEach(
      [&](const std::u16string& name, TJsonBase*, void*, bool& Continue) {
        names.push_back(name);
        // Setting Continue to false in the second call stops the walk before 30.
        Continue = names.size() < 2;
      }, nullptr);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"1"}));
  // A null callback is accepted and does nothing.
  static_cast<const TJsonList*>(tree.get())->ForEach(nullptr, nullptr);
}

TEST(JsonContainers, TypedReads) {
  const TJsonNode tree = Parse(R"([7.99,-7.99,"s",true,null,4294967297.5,-2147483649])");
  const auto* list = static_cast<const TJsonList*>(tree.get());
  EXPECT_EQ(list->getInt(0), 7);
  EXPECT_EQ(list->getInt(1), -7);
  // getInt truncates toward zero and keeps the low 32 bits, so 4294967297.5 gives 1 and
  // -2147483649 gives 2147483647.
  EXPECT_EQ(list->getInt(5), 1);  // the low 32 bits of 4294967297
  EXPECT_EQ(list->getInt(6), 2147483647);
  EXPECT_EQ(list->getDouble(0), 7.99);
  EXPECT_EQ(list->getString(2), "s");
  EXPECT_EQ(list->getWideString(2), u"s");
  EXPECT_TRUE(list->getBoolean(3));
  // Absent positions give the defaults.
  EXPECT_EQ(list->getInt(9), 0);
  EXPECT_EQ(list->getDouble(-1), 0.0);
  EXPECT_EQ(list->getString(9), "");
  EXPECT_FALSE(list->getBoolean(9));
  // Other kinds are invalid casts.
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { list->getString(0); }, [&] { list->getWideString(3); }, [&] { list->getInt(2); },
           [&] { list->getDouble(4); }, [&] { list->getBoolean(0); }, [&] { list->getInt(4); }}) {
    try {
      read();
      ADD_FAILURE() << "no error";
    } catch (const EInvalidCast& e) {
      EXPECT_EQ(e.Message(), "Invalid class typecast");
    }
  }
}

TEST(JsonObjects, TypedReadsByName) {
  const TJsonNode tree = Parse(R"({"n":7.99,"s":"t","b":true})");
  const auto* obj = static_cast<const TJsonObject*>(tree.get());
  EXPECT_EQ(obj->getInt(u"n"), 7);
  EXPECT_EQ(obj->getDouble(u"n"), 7.99);
  EXPECT_EQ(obj->getString(u"s"), "t");
  EXPECT_TRUE(obj->getBoolean(u"b"));
  EXPECT_EQ(obj->getInt(u"missing"), 0);
  EXPECT_THROW(obj->getString(u"n"), EInvalidCast);
}

// ---------------------------------------------------------------- name index

TEST(BalTree, LevelsAfterInsertion) {
  TBalTree tree;
  // The level is the last word of counters(), and an empty tree is at level 0.
  EXPECT_EQ(tree.counters(), "Balanced tree root node level is 0");
  for (auto order : {std::vector<const char16_t*>{u"a", u"b", u"c"}, {u"c", u"b", u"a"}, {u"b", u"a", u"c"}}) {
    tree.Clear();
    for (size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(tree.Insert(order[i], static_cast<int32_t>(i)));
    // Any of these insertion orders of three names ends at root level 2.
    EXPECT_EQ(tree.counters(), "Balanced tree root node level is 2");
  }
}

TEST(BalTree, InsertingANameTwiceKeepsTheFirstPosition) {
  TBalTree tree;
  EXPECT_TRUE(tree.Insert(u"a", 0));
  // Insert returns false for a name already present and leaves its first position in place.
  EXPECT_FALSE(tree.Insert(u"a", 5));
  EXPECT_EQ(tree.IndexOf(u"a"), 0);
  EXPECT_EQ(tree.IndexOf(u"b"), -1);
}

TEST(BalTree, OrdersByCodeUnitsShorterFirst) {
  TBalTree tree;
  // Names differing by case, by length or by high code units, and the empty name, are all told
  // apart.
  const std::u16string names[] = {u"ab", u"a", u"B", u"\u00e9", u"\uffff", u"", u"abc"};
  for (int32_t i = 0; i < 7; ++i) ASSERT_TRUE(tree.Insert(names[i], i));
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(tree.IndexOf(names[i]), i);
}

TEST(BalTree, DeleteLowersLaterPositions) {
  TBalTree tree;
  const char16_t* names[] = {u"e", u"b", u"h", u"a", u"d", u"g", u"c", u"f"};
  for (int32_t i = 0; i < 8; ++i) tree.Insert(names[i], i);
  EXPECT_FALSE(tree.Delete(u"zz"));
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(tree.IndexOf(names[i]), i);
  EXPECT_TRUE(tree.Delete(u"h"));  // position 2
  EXPECT_FALSE(tree.Delete(u"h"));
  // Removing h, at position 2, lowers every later position by one: a, at 3, becomes 2, and so on.
  const int32_t expected[] = {0, 1, -1, 2, 3, 4, 5, 6};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(tree.IndexOf(names[i]), expected[i]) << i;
}

// Many insertions and removals in a scrambled order keep every answer and
// the tree balanced.
TEST(BalTree, StaysConsistentThroughManyRemovals) {
  TBalTree tree;
  std::vector<std::u16string> names;
  for (int i = 0; i < 1000; ++i) {
    // 7919 and 1000 share no factor, so (i*7919) % 1000 gives each of 0 to 999 once, in scrambled
    // order (i=1 gives 919, i=2 gives 838), and Insert never meets a repeated name.
    const std::string n = std::to_string((i * 7919) % 1000);
    names.emplace_back(n.begin(), n.end());
    ASSERT_TRUE(tree.Insert(names.back(), i));
  }
  const std::string counters = tree.counters();
  // 1000 names must fit within 10 levels, the depth of a tree holding up to 1024.
  EXPECT_LE(std::stoi(counters.substr(counters.rfind(' ') + 1)), 10) << counters;
  std::vector<std::u16string> remaining = names;
  for (int k = 0; k < 700; ++k) {
    // (k*37) modulo the shrinking count spreads the removals over all positions.
    const size_t victim = static_cast<size_t>((k * 37) % remaining.size());
    ASSERT_TRUE(tree.Delete(remaining[victim]));
    remaining.erase(remaining.begin() + static_cast<long>(victim));
  }
  // remaining keeps the insertion order, so after the removals each name's position equals its
  // index there.
  for (size_t i = 0; i < remaining.size(); ++i) ASSERT_EQ(tree.IndexOf(remaining[i]), static_cast<int32_t>(i));
  for (const auto& n : remaining) ASSERT_TRUE(tree.Delete(n));
  // Removing the rest empties the tree back to level 0.
  EXPECT_EQ(tree.counters(), "Balanced tree root node level is 0");
}

}  // namespace
}  // namespace dar

namespace dar {
namespace {

// Node memory is recycled per thread; trees made on one thread and freed on
// another, and threads that end with freed nodes in their cache, lose
// nothing and touch no freed memory (the sanitizer checks both).
TEST(JsonNodeMemory, TreesMayBeFreedOnAnotherThread) {
  const std::u16string text = u"[{\"nome\":\"PCODIGO\",\"tipo\":\"I\",\"valor\":\"123\"},[1,true,null]]";
  TJsonNode madeHere = TJson::ParseText(text);
  TJsonNode madeThere;
  std::thread worker([&] {
    // Frees on the worker a tree parsed on the main thread.
    madeHere.reset();
    madeThere = TJson::ParseText(text);
    // local is freed when the lambda returns, before the thread ends, leaving freed nodes in the
    // worker's cache.
    TJsonNode local = TJson::ParseText(text);
    ASSERT_TRUE(local);
  });
  worker.join();
  ASSERT_TRUE(madeThere);
  // The generated text equals the input exactly, with the members in order and no added spaces.
  EXPECT_EQ(TJson::GenerateText(madeThere.get()), text);
  // Frees on the main thread a tree parsed on the worker after that thread has ended; the parse
  // that follows shows this thread's memory still works.
  madeThere.reset();
  const TJsonNode again = TJson::ParseText(text);
  EXPECT_EQ(TJson::GenerateText(again.get()), text);
}

}  // namespace
}  // namespace dar
