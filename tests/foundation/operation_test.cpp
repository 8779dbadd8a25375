/*
 * Drives an undo list with records that log their undo, redo and deletion into a shared document,
 * so a test can read off the order of calls and the moment a record dies. The list owns the
 * records given to Add and reads its limit through a pointer, so a test can change the limit
 * later. A cursor parts the records that can be undone from those that can be redone.
 */
#include "foundation/operation.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records that write what happens to them into a shared log.
struct Doc {
  std::vector<std::string> log;
};

class Rec : public TOperation<Doc> {
public:
  Rec(Doc* s, std::string name, bool answer = true, bool throws = false)
      : TOperation(s), name_(std::move(name)), answer_(answer), throws_(throws) {}
  // The destructor writes to the Doc, so the Doc must outlive the list. The tests declare it
  // first, and locals are destroyed in reverse order.
  ~Rec() override { subject_->log.push_back("delete " + name_); }
  bool Undo() override {
    if (throws_) throw std::runtime_error("undo");
    subject_->log.push_back("undo " + name_);
    return answer_;
  }
  bool Redo() override {
    subject_->log.push_back("redo " + name_);
    return answer_;
  }

private:
  std::string name_;
  bool answer_;
  bool throws_;
};

}  // namespace

TEST(OperationList, LimitDropsTheOldestAndMovesTheCursorToTheEnd) {
  Doc s;
  int32_t limit = 3;
  TOperationList<Doc> list(&limit);
  EXPECT_EQ(list.Add(nullptr), 0);
  // The answer goes on rising with the additions: the fourth call returns 4 though only three
  // records remain.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(list.Add(new Rec(&s, std::to_string(i))), i);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Cursor(), 3);
  EXPECT_EQ(s.log, std::vector<std::string>{"delete 1"});
  // Lowering the limit below the count takes effect at the next Add.
  limit = 2;
  EXPECT_EQ(list.Count(), 3);
  // With three records and a limit of 2, this one Add has to delete records 2 and 3, leaving 4 and
  // 5.
  list.Add(new Rec(&s, "5"));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(s.log, (std::vector<std::string>{"delete 1", "delete 2", "delete 3"}));
  EXPECT_EQ(list.ChangeCount(), 5);
}

TEST(OperationList, UndoThenAddDropsTheUndoneRecord) {
  Doc s;
  int32_t limit = 10;
  TOperationList<Doc> list(&limit);
  list.Add(new Rec(&s, "a"));
  list.Add(new Rec(&s, "b"));
  ASSERT_TRUE(list.Undo());
  EXPECT_TRUE(list.CanRedo());
  EXPECT_EQ(list.ChangeCount(), 1);
  // The undone b lies past the cursor, so Add deletes it and leaves nothing to redo.
  list.Add(new Rec(&s, "c"));
  EXPECT_EQ(s.log, (std::vector<std::string>{"undo b", "delete b"}));
  EXPECT_FALSE(list.Redo());
  EXPECT_EQ(list.Count(), 2);
  // Redo after undo runs the same record again; undo at the start answers false.
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());
  EXPECT_FALSE(list.Undo());
  ASSERT_TRUE(list.Redo());
  EXPECT_EQ(list.Cursor(), 1);
  EXPECT_EQ(s.log.back(), "redo a");
}

TEST(OperationList, AFailingOrThrowingUndoLeavesTheListWhereItWas) {
  Doc s;
  int32_t limit = 10;
  TOperationList<Doc> list(&limit);
  list.Add(new Rec(&s, "ok"));
  list.Add(new Rec(&s, "refuses", false));
  EXPECT_FALSE(list.Undo());
  EXPECT_EQ(list.Cursor(), 2);
  EXPECT_EQ(list.ChangeCount(), 2);
  list.Add(new Rec(&s, "throws", true, true));
  // The exception does not leave the list: it turns into the same false as a refusal, and the
  // cursor stays at 3.
  EXPECT_FALSE(list.Undo());
  EXPECT_EQ(list.Cursor(), 3);
  EXPECT_EQ(list.ChangeCount(), 3);
  // Dropping depends on the undo succeeding, so the record that throws is kept.
  EXPECT_FALSE(list.UndoAndDrop(true));
  EXPECT_EQ(list.Count(), 3);
  // Without undoing, the last record is dropped as it is.
  EXPECT_TRUE(list.UndoAndDrop(false));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Cursor(), 2);
  EXPECT_EQ(s.log.back(), "delete throws");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Cursor(), 0);
  EXPECT_EQ(list.ChangeCount(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}
