// The groups, aliases and neighbours files of the data folders; every data file below folders
// whose names hold printf directives.

#include "outlinefont/tables/glyph_lists.h"
#include "../font/outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using outlinefonttest::DataFolderTest;

TEST_F(DataFolderTest, GroupsFiles) {
  GLYPHGROUPS groups;
  EXPECT_FALSE(groups.Read("groups.txt"));  // no folder holds it
  // Words after the header are allowed, a slash separates names like a blank, and the blank line
  // and the carriage return leave no trace. Five groups remain, and the second A forms a group of
  // its own.
  Write("sharedPC/data/groups.txt",
        "%%KORVANE GROUPS and more\n% a comment\nA Aacute/Agrave\n \t \nB\r\nC c C.sc\nA\n %pc\n");
  // This folder is searched after sharedPC, so its file must not be the one read.
  Write("appPC/data/groups.txt", "%%KORVANE GROUPS\nlater folder\n");
  ASSERT_TRUE(groups.Read("groups.txt"));
  ASSERT_EQ(groups.groups.size(), 5u);
  EXPECT_EQ(groups.groups[0], (STRINGLIST{"A", "Aacute", "Agrave"}));
  EXPECT_EQ(groups.groups[1], (STRINGLIST{"B"}));
  int32_t position;
  EXPECT_EQ(groups.FindGroupOf("A", &position), 0);  // the first group holding it
  EXPECT_EQ(position, 0);
  // The result is the group's index and position is the index within that group: C.sc is the third
  // name of the third group. A name that is not found sets both to -1.
  EXPECT_EQ(groups.FindGroupOf("C.sc", &position), 2);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(groups.FindGroupOf("Z", &position), -1);
  EXPECT_EQ(position, -1);

  ASSERT_TRUE(groups.Write("groups.txt"));
  GLYPHGROUPS back;
  std::string written;
  ASSERT_TRUE(back.Read("groups.txt"));  // the user's folder comes first now
  EXPECT_EQ(back.groups, groups.groups);
  // A group whose first name begins with '%' is not written as a comment.
  EXPECT_EQ(back.Text(), "%%KORVANE GROUPS\nA Aacute Agrave\nB\nC c C.sc\nA\n %pc\n");

  // This file is now the one found. Its header belongs to another kind of file, so the read fails
  // without trying the valid files in later folders, and the groups read before are cleared.
  Write("appUser/data/groups.txt", "%%KORVANE ALIASES\nA B\n");
  EXPECT_FALSE(groups.Read("groups.txt"));
  EXPECT_TRUE(groups.groups.empty());
}

TEST_F(DataFolderTest, AliasesFiles) {
  // A line needs two names, so "single" is dropped; a third word such as "extra" is ignored. The
  // repeated A is kept as a pair of its own.
  Write("sharedUser/data/aliases.txt", "%%KORVANE ALIASES\nsingle\nA Alpha extra\nB\tBeta\nA Another\n");
  GLYPHALIASES aliases;
  ASSERT_TRUE(aliases.Read("aliases.txt"));
  ASSERT_EQ(aliases.pairs.size(), 3u);
  EXPECT_EQ(aliases.pairs[0], (std::pair<std::string, std::string>{"A", "Alpha"}));
  // The second argument is the index where the search starts. From 0 it meets the first A, from 1
  // the one at index 2, and a start past the last pair or a null name gives -1.
  EXPECT_EQ(aliases.Find("A", 0), 0);
  EXPECT_EQ(aliases.Find("A", 1), 2);
  EXPECT_EQ(aliases.Find("A", 3), -1);
  EXPECT_EQ(aliases.Find(nullptr, 0), -1);
}

// The left, names and right lists run in parallel, one index for each row. A dash or a missing
// right name is stored as an empty string, and a row with a single word is dropped.
TEST_F(DataFolderTest, NeighboursFiles) {
  Write("sharedPC/data/neighbors.txt",
        "%%KORVANE NEIGHBORS\n- A B\nL A\nonly\n n / o / p \n" + std::string(300, 'l') + " " +
            std::string(300, 'r') + " y\n");
  GLYPHNEIGHBORS neighbours;
  ASSERT_TRUE(neighbours.Read("neighbors.txt"));
  ASSERT_EQ(neighbours.names.size(), 4u);
  EXPECT_EQ(neighbours.left[0], "");
  EXPECT_EQ(neighbours.names[0], "A");
  EXPECT_EQ(neighbours.right[0], "B");
  EXPECT_EQ(neighbours.left[1], "L");
  EXPECT_EQ(neighbours.right[1], "");
  EXPECT_EQ(neighbours.names[2], "o");
  // The middle name is kept at its full 300 characters, while the left neighbour is cut to 254.
  EXPECT_EQ(neighbours.names[3].size(), 300u);
  EXPECT_EQ(neighbours.left[3].size(), 254u);
  EXPECT_EQ(StringListFind(neighbours.names, "o"), 2);
  // The two searches differ only on the empty string: this one does not count empty entries as a
  // match, the plain one finds the first of them.
  EXPECT_EQ(StringListFindNonNull(neighbours.left, ""), -1);
  EXPECT_EQ(StringListFind(neighbours.left, ""), 0);
  ASSERT_TRUE(neighbours.Write("neighbors.txt"));
  GLYPHNEIGHBORS back;
  ASSERT_TRUE(back.Read("neighbors.txt"));
  EXPECT_EQ(back.names, neighbours.names);
  // Empty neighbours are written as dashes, also the right one that the source row left out. The
  // 38 characters cover the header and three rows, stopping before the long row.
  EXPECT_EQ(back.Text().substr(0, 38), "%%KORVANE NEIGHBORS\n- A B\nL A -\nn o p\n");
  back.Clear();
  EXPECT_TRUE(back.names.empty() && back.left.empty() && back.right.empty());
}

// Folder names are paths, never formats: printf directives in them reach the files unchanged.
TEST_F(DataFolderTest, FolderNamesWithPercentSignsAreTakenAsTheyAre) {
  // Used as a format, this text would ask for arguments that are not there and shrink the double
  // percent sign to one, so the path would no longer match the folder.
  const std::string odd = "100%s %d%%";
  // DataFolders() hands out the shared settings by reference. The paths must be changed before the
  // reads below, which look them up there.
  DATAFOLDERS& d = DataFolders();
  d.sharedPathUser = Folder(odd + "/user");
  d.applicationPathPC = Folder(odd + "/pc");
  Write(odd + "/user/data/groups.txt", "%%KORVANE GROUPS\nA Aacute\n");
  Write(odd + "/user/data/aliases.txt", "%%KORVANE ALIASES\nA Alpha\n");
  Write(odd + "/user/data/neighbors.txt", "%%KORVANE NEIGHBORS\nL A R\n");
  Write(odd + "/user/mapping/glyphnames.txt", "%%KORVANE NAMETABLE\n0x41 Apercent\n");
  // Here the subfolder has a directive in its name too, so the paths put together during the
  // recursive scan are covered as well.
  Write(odd + "/pc/encoding/%s/e.enc", "%%KORVANE ENCODING: 7; Percent\nApercent 65\n");
  Write(odd + "/pc/codepage/%d%%/p.cpg", "%%KORVANE CODEPAGE: 1; Percent Page\n0x41 0x100\n");

  GLYPHGROUPS groups;
  ASSERT_TRUE(groups.Read("groups.txt"));
  EXPECT_EQ(groups.groups, (std::vector<STRINGLIST>{{"A", "Aacute"}}));
  GLYPHALIASES aliases;
  ASSERT_TRUE(aliases.Read("aliases.txt"));
  EXPECT_EQ(aliases.Find("A", 0), 0);
  GLYPHNEIGHBORS neighbours;
  ASSERT_TRUE(neighbours.Read("neighbors.txt"));
  EXPECT_EQ(neighbours.right, (STRINGLIST{"R"}));
  // A table created without finding its file would be empty and answer "uni0041", so this name
  // shows that the file was opened.
  EXPECT_EQ(CreateGlyphNameTable()->NameFromUnicode(0x41), "Apercent");

  ScanEncodingFolders();
  ENCODING encoding;
  // The id alone would not show that the slots were read, so the name in slot 65 is checked too; a
  // file that could not be opened leaves placeholders.
  ASSERT_TRUE(GetEncodingList().GetById(encoding, 7, true));
  ASSERT_TRUE(encoding.NameAt(65));
  EXPECT_STREQ(encoding.NameAt(65), "Apercent");
  ScanCodePageFolders();
  const int32_t page = FindCodePage("Percent Page", false);
  // The lookup gives a negative index when the page is missing, so this has to hold before the
  // index is used to fetch a block.
  ASSERT_GE(page, 0);
  EXPECT_EQ(GetCodePageBlock(page, 0)->codes[0x41], 0x100);
}
