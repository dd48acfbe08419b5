// The optics file and lists: a full list kept whole, counts out of range,
// descriptions cut, what a choice gives and deleting a record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ErrorWords.h"
#include "NumberFormat.h"
#include "Optics.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

OpticsLists TenOfEach() {
  OpticsLists lists;
  lists.m_eyepieceCount = lists.m_ccdCount = lists.m_otherFieldCount = 10;
  for (int i = 0; i < 10; ++i) {
    lists.m_eyepieces[i][0] = 4.0f + i * 2.5f;
    lists.m_eyepieces[i][1] = 1000.0f + i;
    lists.m_eyepieces[i][2] = 52.125f;
    SetOpticsDescription(lists.m_eyepieceDescriptions[i], "Pl\xF6ssl " + std::to_string(i));
    lists.m_ccds[i][0] = 0.5f + i * 0.1f;
    lists.m_ccds[i][1] = 0.25f;
    lists.m_ccds[i][2] = static_cast<float>(i % 3);
    SetOpticsDescription(lists.m_ccdDescriptions[i], "Camera " + std::to_string(i));
    lists.m_otherFields[i] = 1.0f / (i + 1);
    SetOpticsDescription(lists.m_otherFieldDescriptions[i], "Finder " + std::to_string(i));
  }
  return lists;
}

TEST(OpticsFile, FullListsAreWrittenWithTenDecimalsAndReadBackWhole) {
  const OpticsLists lists = TenOfEach();
  ASSERT_TRUE(WriteOpticsFile("oculaires.ini", lists));
  const std::string text = ReadText("oculaires.ini");
  EXPECT_EQ(text.rfind("Num=10\r\nNumCCD=10\r\nNumDivers=10\r\n", 0), 0u) << text.substr(0, 60);
  EXPECT_NE(text.find("[Oculaire 1]\r\nFT=4.0000000000\r\nFO=1000.0000000000\r\nCA=52.1250000000\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[Divers 10]\r\nD=0.1000000015\r\n"), std::string::npos);
  OpticsLists back;
  ReadOpticsFile("oculaires.ini", back);
  ASSERT_EQ(back.m_eyepieceCount, 10);
  ASSERT_EQ(back.m_ccdCount, 10);
  ASSERT_EQ(back.m_otherFieldCount, 10);
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(back.m_eyepieces[i][k], lists.m_eyepieces[i][k]);
      EXPECT_EQ(back.m_ccds[i][k], lists.m_ccds[i][k]);
    }
    EXPECT_EQ(back.m_otherFields[i], lists.m_otherFields[i]);
    EXPECT_STREQ(back.m_eyepieceDescriptions[i], lists.m_eyepieceDescriptions[i]);
    EXPECT_STREQ(back.m_ccdDescriptions[i], lists.m_ccdDescriptions[i]);
  }
}

// A count beyond the capacity keeps the first ten records; a count missing,
// negative or unreadable reads the records whose sections are there. Either
// marks the file as not read whole, so that it is not written again without
// a copy.
TEST(OpticsFile, CountsOutOfRangeOrMissing) {
  struct Case {
    const char* head;
    int eyepieces, ccds, others;
    bool whole;
  } cases[] = {
      {"Num=-1\r\nNumCCD=11\r\nNumDivers=1\r\n", 1, 10, 1, false},
      {"Num=11\r\nNumCCD=1\r\nNumDivers=1\r\n", 10, 1, 1, false},
      {"Num=1\r\nNumCCD=1\r\nNumDivers=1\r\n", 1, 1, 1, true},
      {"Num=1\r\nNumCCD= 1 \r\nNumDivers=+1\r\n", 1, 1, 1, true},
      {"NumDivers=1\r\n", 1, 1, 1, false},
      {"", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc)
        << c.head << "\r\n[Oculaire 1]\r\nFT=25\r\nFO=1000\r\nCA=52\r\n[CCD 1]\r\nLO=1\r\nLA=1\r\n[Divers 1]\r\nD=2\r\n";
    OpticsLists lists;
    std::string problem;
    EXPECT_EQ(ReadOpticsFile("oculaires.ini", lists, &problem), c.whole) << c.head;
    EXPECT_EQ(problem.empty(), c.whole) << c.head << problem;
    EXPECT_EQ(lists.m_eyepieceCount, c.eyepieces) << c.head;
    EXPECT_EQ(lists.m_ccdCount, c.ccds) << c.head;
    EXPECT_EQ(lists.m_otherFieldCount, c.others) << c.head;
  }
  // Eleven eyepieces: the first ten are kept.
  {
    std::ofstream out("oculaires.ini", std::ios::binary | std::ios::trunc);
    out << "Num=11\r\n";
    for (int i = 1; i <= 11; ++i) out << "[Oculaire " << i << "]\r\nFT=" << i << "\r\nFO=1000\r\nCA=52\r\n";
  }
  OpticsLists eleven;
  EXPECT_FALSE(ReadOpticsFile("oculaires.ini", eleven));
  ASSERT_EQ(eleven.m_eyepieceCount, 10);
  EXPECT_EQ(eleven.m_eyepieces[9][0], 10.0f);
  OpticsLists missing = TenOfEach();
  EXPECT_TRUE(ReadOpticsFile("no-such-file.ini", missing));
  EXPECT_EQ(missing.m_eyepieceCount + missing.m_ccdCount + missing.m_otherFieldCount, 0);
}

// Three eyepieces, a camera and a finder under a first line gone wrong (a
// hand edit): the records there are read, and the file is not called whole,
// so the exit keeps a copy and says why.
TEST(OpticsFile, ABadFirstCountReadsTheRecordsThere) {
  const std::string records =
      "NumCCD=1\r\nNumDivers=1\r\n\r\n\r\n"
      "[Oculaire 1]\r\nFT=25.0000000000\r\nFO=1000.0000000000\r\nCA=52.0000000000\r\nDescription=Pl\xF6ssl 25\r\n\r\n\r\n"
      "[Oculaire 2]\r\nFT=10.0000000000\r\nFO=1000.0000000000\r\nCA=68.0000000000\r\nDescription=Wide 10\r\n\r\n\r\n"
      "[Oculaire 3]\r\nFT=6.0000000000\r\nFO=1000.0000000000\r\nCA=82.0000000000\r\nDescription=Ultra 6\r\n\r\n\r\n"
      "[CCD 1]\r\nLO=0.8000000000\r\nLA=0.6000000000\r\nType=2.0000000000\r\nDescription=Camera\r\n\r\n\r\n"
      "[Divers 1]\r\nD=5.0000000000\r\nDescription=Finder\r\n";
  for (const char* first : {"", "Num=x3\r\n", "Num=\r\n", "Num=-3\r\n", "Num=3 eyepieces\r\n", "Num=False\r\n"}) {
    SCOPED_TRACE(first);
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << first << records;
    OpticsLists lists;
    std::string problem;
    EXPECT_FALSE(ReadOpticsFile("oculaires.ini", lists, &problem));
    EXPECT_NE(problem.find("\"Num\""), std::string::npos) << problem;
    ASSERT_EQ(lists.m_eyepieceCount, 3);
    EXPECT_EQ(lists.m_eyepieces[0][0], 25.0f);
    EXPECT_EQ(lists.m_eyepieces[1][2], 68.0f);
    EXPECT_EQ(lists.m_eyepieces[2][0], 6.0f);
    EXPECT_STREQ(lists.m_eyepieceDescriptions[0], "Pl\xF6ssl 25");
    EXPECT_STREQ(lists.m_eyepieceDescriptions[2], "Ultra 6");
    EXPECT_EQ(lists.m_ccdCount, 1);
    EXPECT_EQ(lists.m_ccds[0][2], 2.0f);
    EXPECT_EQ(lists.m_otherFieldCount, 1);
    EXPECT_EQ(lists.m_otherFields[0], 5.0f);
  }
  // With the count put right, the same file is whole.
  std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << "Num=3\r\n" << records;
  OpticsLists lists;
  EXPECT_TRUE(ReadOpticsFile("oculaires.ini", lists));
  EXPECT_EQ(lists.m_eyepieceCount, 3);
}

// What else the reader meets: sections no count covers, numbers with gaps,
// bytes that are no optics file at all, and the files that hold nothing.
TEST(OpticsFile, WhatIsNotReadMakesTheFileNotWhole) {
  auto read = [](const std::string& text, OpticsLists& lists, std::string& problem) {
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << text;
    return ReadOpticsFile("oculaires.ini", lists, &problem);
  };
  OpticsLists lists;
  std::string problem;
  // A count of 2 over three sections: the third would be lost at the exit.
  EXPECT_FALSE(read("Num=2\r\nNumCCD=0\r\nNumDivers=0\r\n[Oculaire 1]\r\nFT=1\r\n[Oculaire 2]\r\nFT=2\r\n"
                    "[Oculaire 3]\r\nFT=3\r\n",
                    lists, problem));
  EXPECT_EQ(lists.m_eyepieceCount, 2);
  EXPECT_NE(problem.find("section"), std::string::npos) << problem;
  // A missing count with numbers that leave gaps: the records in number order.
  EXPECT_FALSE(read("NumCCD=0\r\nNumDivers=0\r\n[oculaire 7]\r\nFT=7\r\n[Oculaire 3]\r\nFT=3\r\n", lists, problem));
  ASSERT_EQ(lists.m_eyepieceCount, 2);
  EXPECT_EQ(lists.m_eyepieces[0][0], 3.0f);
  EXPECT_EQ(lists.m_eyepieces[1][0], 7.0f);
  // A hundred random bytes: no list, and not whole.
  std::string noise;
  unsigned seed = 12345;
  for (int i = 0; i < 100; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>((seed >> 16) & 0xFF);
  }
  EXPECT_FALSE(read(noise, lists, problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(lists.m_eyepieceCount + lists.m_ccdCount + lists.m_otherFieldCount, 0);
  // An empty or blank file and a missing one hold nothing to lose.
  for (const char* blank : {"", " \r\n\r\n\t\r\n"}) {
    EXPECT_TRUE(read(blank, lists, problem)) << problem;
    EXPECT_TRUE(problem.empty());
  }
  EXPECT_TRUE(ReadOpticsFile("no-such-file.ini", lists, &problem));
  // What the writer writes is whole, empty lists included.
  ASSERT_TRUE(WriteOpticsFile("oculaires.ini", OpticsLists()));
  EXPECT_TRUE(ReadOpticsFile("oculaires.ini", lists, &problem)) << problem;
  ASSERT_TRUE(WriteOpticsFile("oculaires.ini", TenOfEach()));
  EXPECT_TRUE(ReadOpticsFile("oculaires.ini", lists, &problem)) << problem;
}

// A record's number that is none ("inf", "nan", "1e999"; a float's range
// passed), or that its editing dialog would refuse, costs that value alone:
// it is 0 as a new record's, the file is not whole and the reason names the
// key and its record; every other value and record is read.
TEST(OpticsFile, ARecordValueThatIsNoUsableNumberIsRefusedAndNamed) {
  const std::string good =
      "Num=2\r\nNumCCD=2\r\nNumDivers=2\r\n"
      "[Oculaire 1]\r\nFT=25\r\nFO=1000\r\nCA=52\r\nDescription=First\r\n"
      "[Oculaire 2]\r\nFT=10\r\nFO=1200\r\nCA=68\r\nDescription=Second\r\n"
      "[CCD 1]\r\nLO=0.8\r\nLA=0.6\r\nType=2\r\nDescription=Camera\r\n"
      "[CCD 2]\r\nLO=1.5\r\nLA=-1\r\nType=1\r\nDescription=Other camera\r\n"
      "[Divers 1]\r\nD=5\r\nDescription=Finder\r\n"
      "[Divers 2]\r\nD=-0.5\r\nDescription=Telrad\r\n";
  OpticsLists reference;
  std::string problem;
  {
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << good;
    ASSERT_TRUE(ReadOpticsFile("oculaires.ini", reference, &problem)) << problem;
  }
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Oculaire 2", "FT", "inf"},     {"Oculaire 2", "FO", "nan"},    {"Oculaire 1", "CA", "1e999"},
      {"Oculaire 2", "FT", "-INF"},    {"Oculaire 1", "FO", "-1"},     {"Oculaire 2", "CA", "2e9"},
      {"CCD 1", "LO", "Infinity"},     {"CCD 2", "LA", "1e39"},        {"CCD 1", "Type", "3"},
      {"CCD 2", "Type", "0.5"},        {"CCD 2", "Type", "NaN"},       {"Divers 2", "D", "-1e999"},
      {"Divers 1", "D", "nan(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + c.value);
    std::string text = good;
    const size_t section = text.find(std::string("[") + c.section + "]");
    ASSERT_NE(section, std::string::npos);
    const size_t at = text.find(std::string("\n") + c.key + "=", section) + 1;
    const size_t end = text.find("\r\n", at);
    text.replace(at, end - at, std::string(c.key) + "=" + c.value);
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << text;
    OpticsLists lists;
    EXPECT_FALSE(ReadOpticsFile("oculaires.ini", lists, &problem));
    EXPECT_EQ(problem, std::string("the value of \"") + c.key + "\" of \"" + c.section +
                           "\" is out of range and was not taken");
    ASSERT_EQ(lists.m_eyepieceCount, 2);
    ASSERT_EQ(lists.m_ccdCount, 2);
    ASSERT_EQ(lists.m_otherFieldCount, 2);
    // The refused value is 0; all the others are as in the good file.
    OpticsLists expected = reference;
    const int record = c.section[std::strlen(c.section) - 1] - '1';
    const std::string key = c.key;
    if (key == "FT" || key == "FO" || key == "CA")
      expected.m_eyepieces[record][key == "FT" ? 0 : key == "FO" ? 1 : 2] = 0.0f;
    else if (key == "D")
      expected.m_otherFields[record] = 0.0f;
    else
      expected.m_ccds[record][key == "LO" ? 0 : key == "LA" ? 1 : 2] = 0.0f;
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lists.m_eyepieces[i][k], expected.m_eyepieces[i][k]) << i << " " << k;
        EXPECT_EQ(lists.m_ccds[i][k], expected.m_ccds[i][k]) << i << " " << k;
      }
      EXPECT_EQ(lists.m_otherFields[i], expected.m_otherFields[i]) << i;
      EXPECT_STREQ(lists.m_eyepieceDescriptions[i], reference.m_eyepieceDescriptions[i]);
      EXPECT_STREQ(lists.m_ccdDescriptions[i], reference.m_ccdDescriptions[i]);
      EXPECT_STREQ(lists.m_otherFieldDescriptions[i], reference.m_otherFieldDescriptions[i]);
    }
  }
  // Several at once are named together, a bad count beside them too; the
  // records of a file without counts are named by their own sections.
  std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc)
      << "NumCCD=1\r\nNumDivers=1\r\n[oculaire 3]\r\nFT=inf\r\nFO=1000\r\nCA=52\r\n"
         "[CCD 1]\r\nLO=1e999\r\nLA=nan\r\nType=1\r\n[Divers 1]\r\nD=7\r\n";
  OpticsLists lists;
  EXPECT_FALSE(ReadOpticsFile("oculaires.ini", lists, &problem));
  EXPECT_EQ(problem,
            "its count \"Num\" is missing; the values of \"FT\" of \"oculaire 3\", \"LO\" of \"CCD 1\", \"LA\" of "
            "\"CCD 1\" are out of range and were not taken");
  EXPECT_EQ(lists.m_eyepieces[0][1], 1000.0f);
  EXPECT_EQ(lists.m_ccds[0][2], 1.0f);
  EXPECT_EQ(lists.m_otherFields[0], 7.0f);
  // What the writer writes from what was read is whole again.
  ASSERT_TRUE(WriteOpticsFile("oculaires.ini", lists));
  EXPECT_TRUE(ReadOpticsFile("oculaires.ini", lists, &problem)) << problem;
}

// A key missing from a record takes the value a new record starts with (0),
// without a word: the file is as whole as it would be with the key, and what
// the exit writes from it reads back whole with the same values. A CCD
// section alone (no count, no keys) is the case that used to come back with a
// mount type of 1.1754944e-38, refused at the next start.
TEST(OpticsFile, AMissingValueIsARecordsDefaultAndWritesBackWhole) {
  {
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << "[CCD 1]";
    OpticsLists lists;
    std::string problem;
    EXPECT_FALSE(ReadOpticsFile("oculaires.ini", lists, &problem));
    // The counts are named, never the record's values.
    EXPECT_EQ(problem,
              "its count \"Num\" is missing; its count \"NumCCD\" is missing; its count \"NumDivers\" is missing");
    ASSERT_EQ(lists.m_ccdCount, 1);
    EXPECT_EQ(lists.m_ccds[0][0], 0.0f);
    EXPECT_EQ(lists.m_ccds[0][1], 0.0f);
    EXPECT_EQ(lists.m_ccds[0][2], 0.0f);
    ASSERT_TRUE(WriteOpticsFile("oculaires.ini", lists));
    EXPECT_NE(ReadText("oculaires.ini").find("Type=0.0000000000\r\n"), std::string::npos) << ReadText("oculaires.ini");
    OpticsLists again;
    EXPECT_TRUE(ReadOpticsFile("oculaires.ini", again, &problem)) << problem;
    ASSERT_EQ(again.m_ccdCount, 1);
    EXPECT_EQ(again.m_ccds[0][2], 0.0f);
  }
  // Every key of every kind of record, missing in turn.
  const std::string full =
      "Num=1\r\nNumCCD=1\r\nNumDivers=1\r\n"
      "[Oculaire 1]\r\nFT=25\r\nFO=1000\r\nCA=52\r\nDescription=Eyepiece\r\n"
      "[CCD 1]\r\nLO=0.8\r\nLA=0.6\r\nType=2\r\nDescription=Camera\r\n"
      "[Divers 1]\r\nD=5\r\nDescription=Finder\r\n";
  for (const char* key : {"FT", "FO", "CA", "LO", "LA", "Type", "D"}) {
    SCOPED_TRACE(key);
    std::string text = full;
    const size_t at = text.find(std::string("\n") + key + "=") + 1;
    text.erase(at, text.find("\r\n", at) + 2 - at);
    std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << text;
    OpticsLists lists;
    std::string problem;
    EXPECT_TRUE(ReadOpticsFile("oculaires.ini", lists, &problem)) << problem;
    const float values[7] = {lists.m_eyepieces[0][0], lists.m_eyepieces[0][1], lists.m_eyepieces[0][2],
                             lists.m_ccds[0][0],      lists.m_ccds[0][1],      lists.m_ccds[0][2],
                             lists.m_otherFields[0]};
    const float expected[7] = {25.0f, 1000.0f, 52.0f, 0.8f, 0.6f, 2.0f, 5.0f};
    const char* keys[7] = {"FT", "FO", "CA", "LO", "LA", "Type", "D"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(values[k], std::string(keys[k]) == key ? 0.0f : expected[k]) << keys[k];
    ASSERT_TRUE(WriteOpticsFile("oculaires.ini", lists));
    OpticsLists again;
    EXPECT_TRUE(ReadOpticsFile("oculaires.ini", again, &problem)) << problem;
    EXPECT_EQ(std::memcmp(&again, &lists, sizeof lists), 0);
  }
  // A text the reader takes for missing (an upper-case F) is named, not read as a number.
  std::string text = full;
  text.replace(text.find("Type=2"), 6, "Type=Fast");
  std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc) << text;
  OpticsLists lists;
  std::string problem;
  EXPECT_FALSE(ReadOpticsFile("oculaires.ini", lists, &problem));
  EXPECT_EQ(problem, "the value of \"Type\" of \"CCD 1\" is out of range and was not taken");
  EXPECT_EQ(lists.m_ccds[0][2], 0.0f);
}

// A file that cannot be written says why, in the system's words.
TEST(OpticsFile, AWriteThatFailsGivesItsReason) {
  std::string problem;
  EXPECT_FALSE(WriteOpticsFile("no-such-folder/oculaires.ini", TenOfEach(), &problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(problem, ErrorWords(ENOENT));
}

TEST(OpticsFile, LongDescriptionsAreCutTo49Characters) {
  const std::string longText(80, 'x');
  std::ofstream("oculaires.ini", std::ios::binary | std::ios::trunc)
      << "Num=1\r\n\r\n[Oculaire 1]\r\nFT=1\r\nFO=1\r\nCA=1\r\nDescription=" << longText << "\r\n";
  OpticsLists lists;
  ReadOpticsFile("oculaires.ini", lists);
  EXPECT_EQ(std::string(lists.m_eyepieceDescriptions[0]), longText.substr(0, 49));
}

TEST(OpticsChoice, EyepiecesGiveFieldAndMagnificationCamerasTheirSize) {
  OpticsLists lists;
  lists.m_eyepieceCount = 2;
  lists.m_eyepieces[0][0] = 25, lists.m_eyepieces[0][1] = 1000, lists.m_eyepieces[0][2] = 52;
  lists.m_eyepieces[1][0] = 25, lists.m_eyepieces[1][1] = 0, lists.m_eyepieces[1][2] = 52;
  lists.m_ccdCount = 1;
  lists.m_ccds[0][0] = 0.8f, lists.m_ccds[0][1] = 0.6f, lists.m_ccds[0][2] = 2;
  lists.m_otherFieldCount = 1;
  lists.m_otherFields[0] = 5;

  const OpticsChoice eyepiece = ChooseOptics(lists, 0, 0);
  EXPECT_FLOAT_EQ(eyepiece.magnification, 40.0f);
  EXPECT_FLOAT_EQ(eyepiece.fieldOfView, 1.3f);
  EXPECT_EQ(FormatC("Field of view : %3.4f \xB0.  Magnification : %5.1f x", eyepiece.fieldOfView,
                    eyepiece.magnification),
            "Field of view : 1.3000 \xB0.  Magnification :  40.0 x");
  EXPECT_EQ(ChooseOptics(lists, 0, 1).fieldOfView, 0.0f);  // a value missing: no field
  const OpticsChoice ccd = ChooseOptics(lists, 1, 0);
  EXPECT_EQ(ccd.fieldOfView + ccd.magnification, 0.0f);
  EXPECT_FLOAT_EQ(ccd.ccdWidth, 0.8f);
  EXPECT_FLOAT_EQ(ccd.ccdHeight, 0.6f);
  EXPECT_FLOAT_EQ(ccd.ccdMountType, 2.0f);
  EXPECT_FLOAT_EQ(ChooseOptics(lists, 2, 0).fieldOfView, 5.0f);
  // An index never picked on this tab chooses nothing.
  for (int index : {-1, 1, 10}) EXPECT_EQ(ChooseOptics(lists, 1, index).ccdWidth, 0.0f) << index;
}

TEST(OpticsChoice, DeletingTheMiddleRecordMovesTheLastUp) {
  OpticsLists lists;
  lists.m_otherFieldCount = 3;
  for (int i = 0; i < 3; ++i) {
    lists.m_otherFields[i] = static_cast<float>(i + 1);
    SetOpticsDescription(lists.m_otherFieldDescriptions[i], std::to_string(i + 1));
  }
  EXPECT_TRUE(DeleteOpticsRecord(lists, 2, 1));
  EXPECT_FALSE(DeleteOpticsRecord(lists, 2, 2));
  ASSERT_EQ(lists.m_otherFieldCount, 2);
  EXPECT_EQ(lists.m_otherFields[1], 3.0f);
  EXPECT_STREQ(lists.m_otherFieldDescriptions[1], "3");
  ASSERT_TRUE(WriteOpticsFile("oculaires.ini", lists));
  const std::string text = ReadText("oculaires.ini");
  EXPECT_NE(text.find("[Divers 2]\r\nD=3.0000000000\r\nDescription=3"), std::string::npos);
  EXPECT_EQ(text.find("[Divers 3]"), std::string::npos);
}

}  // namespace
