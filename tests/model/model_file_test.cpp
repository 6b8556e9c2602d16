/*
 * Tests ReadModelFile, the reader of legacy ".inp" model files, and ModelEcho, its listing for
 * screen and log. Helpers build model texts: NumberedCompartments gives compartment lines,
 * ManyTransfers fills one compartment's transfer lists, and ReadText ends lines with CR LF and
 * reads the text as "input\TEST.inp". The tests look at the word splitting, the cutting of
 * transfer lines, the store (1-based NameList, Ao, Po, TransferRate and TransferIndex), the echo,
 * corner cases of the format, the limits, and the full text of each error with its line number.
 */
#include "model/model_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model_listing.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::Crlf;

// Names 1..Ncomp of the store.
std::vector<std::string> Names(const Model& model) {
  // NameList counts from 1, so entry 0 is left out, and so are the blank entries after Ncomp.
  return {model.NameList.begin() + 1, model.NameList.begin() + 1 + model.Ncomp};
}

// Compartment lines "c1" .. "cN".
std::string NumberedCompartments(int count) {
  std::string text;
  // One "cK" line per compartment; a count of 0 gives empty text.
  for (int i = 1; i <= count; ++i) text += "c" + std::to_string(i) + "\n";
  return text;
}

// A model with `count` transfers out of (or into) the compartment "hub",
// one a line from line 4 on, each to (or from) a compartment of its own.
std::string ManyTransfers(int count, bool out) {
  std::string text = "COM\nEND L\nh\n";
  for (int t = 1; t <= count; ++t) {
    const std::string other = "c" + std::to_string(t);
    // Each other compartment is new, so only "hub" comes near the limit of 60 transfers.
    text += (out ? "hub->" + other : other + "->hub") + " 1\n";
  }
  return text + "EOF\n";
}

TEST(ModelFile, NextWordTakesTheFirstWordAndTheBlanksAfterIt) {
  struct Case {
    std::string line;
    std::string word;
    std::string rest;
  };
  // Only the blank ' ' ends a word, so a TAB stays inside it. A leading blank gives an empty word,
  // and the blanks after the word are dropped from what remains.
  const Case cases[] = {
      {"lli_a 1.0 0.5", "lli_a", "1.0 0.5"},
      {"st    2", "st", "2"},
      {"alone", "alone", ""},
      {"trail   ", "trail", ""},
      {"  lead", "", "lead"},
      {"", "", ""},
      {"tab\tis part 1", "tab\tis", "part 1"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(NextWord(line), c.word) << '"' << c.line << '"';
    EXPECT_EQ(line, c.rest) << '"' << c.line << '"';
  }
}

TEST(ModelFile, CutTransferLineSplitsAtTheArrowAndTheFirstBlankAfterIt) {
  struct Case {
    std::string line;
    std::string source;
    std::string destination;
    std::string rate;
  };
  // As these cases show, the source is the text before the arrow with its blanks, the destination
  // runs from just after the arrow to the next blank, and the rate is the word after that blank.
  const Case cases[] = {
      {"ST->LLI_A 12", "ST", "LLI_A", "12"},
      {"a->b   2.5 per day", "a", "b", "2.5"},
      {"a ->b 1", "a", "b", "1"},   // a blank before the arrow leaves the source
      {" a->b 1", " a", "b", "1"},  // a leading blank stays in the source
      {"a-> b 0.5", "a", "", "b"},  // a blank after the arrow: empty destination
      {"a->b", "a", "b", "a->b"},   // no blank after the destination: rate from the whole line
      {"a->", "a", "", "a->"},
      {"a->b->c 1", "a", "b->c", "1"},
      {"", "", "", ""},
      {"abc 0.5", "abc 0.5", "bc", "0.5"},  // no arrow: the same positions from p = 0
  };
  for (const Case& c : cases) {
    TransferLine cut = CutTransferLine(c.line);
    SCOPED_TRACE('"' + c.line + '"');
    EXPECT_EQ(cut.source, c.source);
    EXPECT_EQ(cut.destination, c.destination);
    EXPECT_EQ(cut.rate, c.rate);
  }
}

// A model with both constants, upper-case names, all three excretion
// destinations out of their final order, and a destination that is named
// only in a transfer line.
constexpr const char* kModel1 =
    "Test model: lower large intestine\n"
    "THALF   30.17 days\n"
    "CTOUT 2\n"
    "COMPARTMENTS\n"
    "Lli_a 1 0.5\n"
    "Lli_b\n"
    "St 0 0.25 ignored\n"
    "END LIST\n"
    "Source->Destination  Rate (1/d)\n"
    "ST->LLI_A 12\n"
    "lli_a->lli_b 1.5\n"
    "lli_b->Feces 2\n"
    "lli_a->URINE 0.1\n"
    "st->excreta 0.5\n"
    "St->B 3\n"
    "EOF\n"
    "anything after the end line\n";

TEST(ModelFile, ReadsNamesNumbersAndTransfers) {
  Result<Model> read = ReadModelFile(Crlf(kModel1), "input\\model1.inp");
  ASSERT_TRUE(read) << read.error().Text();
  const Model& m = *read;

  // Names are stored in lower case and in order of first use: the compartment lines, then "b",
  // named only in a transfer, and last the excretion names in the fixed order excreta, feces,
  // urine.
  EXPECT_EQ(Names(m),
            (std::vector<std::string>{"lli_a", "lli_b", "st", "b", "excreta", "feces", "urine"}));
  // Entries after the last name hold a single blank.
  for (int i = 8; i <= kMaxCompartments; ++i) EXPECT_EQ(m.NameList[i], " ") << i;
  EXPECT_EQ(m.Thalf, 30.17);
  // The decay constant uses 0.6931471, not ln 2, divided by THALF.
  EXPECT_EQ(m.DecayConstant, 0.6931471 / 30.17);
  EXPECT_EQ(m.ChronicIntake, 2);
  const double ao[] = {1, 0, 0, 0, 0, 0, 0};
  // "St 0 0.25 ignored" gives st Ao 0 and Po 0.25, and the word after the numbers is dropped.
  const double po[] = {0.5, 0, 0.25, 0, 0, 0, 0};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(m.Ao[i], ao[i - 1]) << i;
    EXPECT_EQ(m.Po[i], po[i - 1]) << i;
  }
  // Rates are numbered by transfer line, in file order.
  EXPECT_EQ(m.Ntran, 6);
  const double rates[] = {12, 1.5, 2, 0.1, 0.5, 3};
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(m.TransferRate[t], rates[t - 1]) << t;
  // Every nonzero entry: st->lli_a, lli_a->lli_b, lli_b->feces, lli_a->urine,
  // st->excreta, st->b.
  Table2<int, kMaxCompartments, kMaxCompartments> index{};
  // index[source][destination] holds the number of the transfer line. For example ST->LLI_A, the
  // first line, gives [3][1] = 1, and lli_b->Feces, the third line, gives [2][6] = 3 because feces
  // is name 6.
  index[3][1] = 1;
  index[1][2] = 2;
  index[2][6] = 3;
  index[1][7] = 4;
  index[3][5] = 5;
  index[3][4] = 6;
  EXPECT_EQ(m.TransferIndex, index);
}

TEST(ModelFile, EchoesTheModelOnTheScreenAndInTheLog) {
  Result<Model> read = ReadModelFile(Crlf(kModel1), "input\\model1.inp");
  ASSERT_TRUE(read) << read.error().Text();
  const ListingLines echo = ModelEcho(*read);
  // The log lists only compartments with a nonzero Ao or Po, plus totals: Ao 1 + 0 = 1 and Po 0.5
  // + 0.25 = 0.75.
  EXPECT_EQ(echo.log, (std::vector<std::string>{
                          "Thalf (d) = 30.17 ",
                          "Chronic Intake (d) = 2 ",
                          "Initial Conditions:",
                          "               Ao         Po",
                          " lli_a       1.0000E+00  5.0000E-01",
                          " st          0.0000E+00  2.5000E-01",
                          "   Total     1.0000E+00  7.5000E-01",
                      }));
  // The screen lists every name, six to a row, each padded to 13 characters.
  EXPECT_EQ(echo.screen,
            (std::vector<std::string>{
                "Thalf (d) = 30.17 ",
                "Chronic Intake (d) = 2 ",
                "Compartments:",
                "lli_a        lli_b        st           b            excreta      feces        ",
                "urine        ",
            }));
}

TEST(ModelFile, EchoLeavesOutWhatTheModelDoesNotHave) {
  // No THALF or CTOUT; twelve compartments (two full screen rows and an empty
  // line); zero values have no log line and no share in the totals.
  Result<Model> read = ReadModelFile(Crlf("COM\n"
                                          "a 0 0\nb 0 2\nc 1.5E-3\nd 0 0\ne\nf\n"
                                          "g\nh\ni\nj\nk\nlong_compartment_name 2 1E-120\n"
                                          "END L\n"
                                          "heading\n"
                                          "EOF\n"),
                                     "input\\echo.inp");
  ASSERT_TRUE(read) << read.error().Text();
  const ListingLines echo = ModelEcho(*read);
  // d, with "0 0", has no line, while b with only Po does. The totals are Ao 1.5E-3 + 2 = 2.0015
  // and Po 2 + 1E-120, which prints as 2.0000E+00. The long name widens its own line only.
  EXPECT_EQ(echo.log, (std::vector<std::string>{
                          "Initial Conditions:",
                          "               Ao         Po",
                          " b           0.0000E+00  2.0000E+00",
                          " c           1.5000E-03  0.0000E+00",
                          " long_compartment_name  2.0000E+00  1.0000E-120",
                          "   Total     2.0015E+00  2.0000E+00",
                      }));
  // Twelve names fill two rows of six, after which an empty line follows.
  EXPECT_EQ(echo.screen,
            (std::vector<std::string>{
                "Compartments:",
                "a            b            c            d            e            f            ",
                "g            h            i            j            k            "
                "long_compartment_name   ",
                "",
            }));
}

// Reads `text` (its lines ended by CR LF unless `crlf` is false) as
// "input\TEST.inp".
Result<Model> ReadText(const std::string& text, bool crlf = true) {
  // The name "input\TEST.inp" appears at the start of every expected error text below.
  return ReadModelFile(crlf ? Crlf(text) : text, "input\\TEST.inp");
}

TEST(ModelFile, FollowsTheFileFormatInItsCornerCases) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> names;
    std::function<void(const Model&)> check;
    bool crlf = true;
  };
  // Each case gives the expected names (empty to skip the check, see the loop) and a check of the
  // store; crlf is false only for the LF case.
  const Case cases[] = {
      {"no THALF and no CTOUT",
       "COM\na 1\nEND L\nh\nEOF\n",
       {"a"},
       [](const Model& m) {
         EXPECT_EQ(m.DecayConstant, 0);
         EXPECT_EQ(m.ChronicIntake, 0);
       }},
      {"the last THALF counts; THALF after COM is a compartment",
       "THALF 1\nTHALF  8.02 d (I-131)\nCOM\nTHALF 5\nEND L\nh\nEOF\n",
       {"thalf"},
       [](const Model& m) {
         // The second THALF replaces the first. After COM, "THALF 5" is a compartment named
         // "thalf" with Ao 5.
         EXPECT_EQ(m.DecayConstant, 0.6931471 / 8.02);
         EXPECT_EQ(m.Ao[1], 5);
       }},
      {"a TAB after THALF and CTOUT counts as a blank",
       "THALF\t8.02\nCTOUT\t 30\nCOM\nEND L\nh\nEOF\n",
       {},
       [](const Model& m) {
         EXPECT_EQ(m.DecayConstant, 0.6931471 / 8.02);
         EXPECT_EQ(m.ChronicIntake, 30);
       }},
      {"name only; name and Ao",
       "COM\na\nb 2\nEND L\nh\nEOF\n",
       {"a", "b"},
       [](const Model& m) {
         EXPECT_EQ(m.Ao[1], 0);
         EXPECT_EQ(m.Po[1], 0);
         EXPECT_EQ(m.Ao[2], 2);
         EXPECT_EQ(m.Po[2], 0);
       }},
      {"a name on two lines: the later numbers count",
       "COM\na 1 2\nA 3\nEND L\nh\nEOF\n",
       {"a"},
       [](const Model& m) {
         // "A" names the same compartment as "a". The later line sets Ao 3 and, lacking a Po,
         // leaves Po at 0.
         EXPECT_EQ(m.Ao[1], 3);
         EXPECT_EQ(m.Po[1], 0);
       }},
      {"letter case, code page 437 capitals included",
       "COM\nBlood\n\x8E\x99\x90 1\nEND L\nh\nBLOOD->\x84\x94\x82 2\nEOF\n",
       {"blood", "\x84\x94\x82"},
       [](const Model& m) {
         EXPECT_EQ(m.Ao[2], 1);
         EXPECT_EQ(m.TransferIndex[1][2], 1);
       }},
      {"excretion destinations go last as excreta, feces, urine",
       "COM\na\nEND L\nh\na->URINE 1\na->feces 2\nb->Excreta 3\nEOF\n",
       {"a", "b", "excreta", "feces", "urine"},
       [](const Model& m) {
         // With a and b as names 1 and 2, excreta is 3, feces 4 and urine 5, whatever order the
         // transfer lines name them in.
         EXPECT_EQ(m.TransferIndex[1][5], 1);
         EXPECT_EQ(m.TransferIndex[1][4], 2);
         EXPECT_EQ(m.TransferIndex[2][3], 3);
         // The excretion names follow right after the ordinary ones, so the slots from
         // kExcretaSlot to kUrineSlot stay blank here.
         for (int s = kExcretaSlot; s <= kUrineSlot; ++s) EXPECT_EQ(m.NameList[s], " ");
       }},
      {"a reserved name used as a source and a destination is entered twice",
       "COM\nEND L\nh\nurine->a 1\na->urine 2\nEOF\n",
       {"urine", "a", "urine"},
       [](const Model& m) {
         // Used first as a source, "urine" is an ordinary name 1; used later as a destination it
         // is added again as name 3. The lookup for a->urine finds name 1.
         EXPECT_EQ(m.TransferIndex[1][2], 1);
         EXPECT_EQ(m.TransferIndex[2][1], 2);  // the lookup finds the first "urine"
         EXPECT_EQ(m.TransferIndex[2][3], 0);
       }},
      {"a reserved name that is never a destination is ordinary",
       "COM\nfeces 1\nb\nEND L\nh\nEOF\n",
       {"feces", "b"},
       [](const Model& m) { EXPECT_EQ(m.Ao[1], 1); }},
      {"blank lines among the compartments and transfers name nothing",
       "COM\na\n\n \t \nb 1\nEND L\nh\n\na->b 1\n\t\nEOF\n",
       {"a", "b"},
       [](const Model& m) {
         // Lines that are empty or hold only blanks and TABs add no name and no transfer.
         EXPECT_EQ(m.Ntran, 1);
         EXPECT_EQ(m.TransferIndex[1][2], 1);
         EXPECT_EQ(m.Ao[2], 1);
       }},
      {"a TAB separates like a blank",
       "COM\nthyroid\t0.8318\t0.5\nEND L\nh\nthyroid->blood\t7.5\nEOF\n",
       {"thyroid", "blood"},
       [](const Model& m) {
         EXPECT_EQ(m.Ao[1], 0.8318);
         EXPECT_EQ(m.Po[1], 0.5);
         EXPECT_EQ(m.TransferRate[1], 7.5);
       }},
      {"text after a number and a blank is a comment",
       "CTOUT 30 days\nCOM\na 1 0 fraction, per day\nEND L\nh\na->b 2.5 per day, ICRP 67\nEOF\n",
       {"a", "b"},
       [](const Model& m) {
         EXPECT_EQ(m.ChronicIntake, 30);
         EXPECT_EQ(m.Ao[1], 1);
         EXPECT_EQ(m.TransferRate[1], 2.5);
       }},
      {"a repeated pair: both lines count, the later one is referred to",
       "COM\nEND L\nh\na->b 1\na->b 4\nEOF\n",
       {"a", "b"},
       [](const Model& m) {
         // Both lines count in Ntran and keep their rates, but TransferIndex holds the number of
         // the later one.
         EXPECT_EQ(m.Ntran, 2);
         EXPECT_EQ(m.TransferIndex[1][2], 2);
         EXPECT_EQ(m.TransferRate[1], 1);
         EXPECT_EQ(m.TransferRate[2], 4);
       }},
      {"the heading is any one line, even one that says EOF",
       "COM\nEND L\nEOF\na->b 1\nEOF\n",
       {"a", "b"},
       [](const Model& m) { EXPECT_EQ(m.Ntran, 1); }},
      {"LF line ends read as line ends",
       "THALF 2\nCOM\na 1\nEND L\nh\na->b 0.5\nEOF\n",
       {"a", "b"},
       [](const Model& m) {
         EXPECT_EQ(m.DecayConstant, 0.6931471 / 2);
         EXPECT_EQ(m.Ao[1], 1);
         EXPECT_EQ(m.TransferRate[1], 0.5);
       },
       false},
      {"67 ordinary names and excreta: excreta is number 68",
       "COM\n" + NumberedCompartments(67) + "END L\nh\nc1->excreta 1\nEOF\n",
       {},
       [](const Model& m) {
         // With 67 ordinary names, excreta becomes name 68 and entry 69 stays blank.
         EXPECT_EQ(m.Ncomp, 68);
         EXPECT_EQ(m.NameList[67], "c67");
         EXPECT_EQ(m.NameList[68], "excreta");
         EXPECT_EQ(m.NameList[69], " ");
         EXPECT_EQ(m.TransferIndex[1][68], 1);
       }},
      {"67 ordinary names and all three excretion compartments",
       "COM\n" + NumberedCompartments(67) +
           "END L\nh\nc1->urine 1\nc1->feces 1\nc1->excreta 1\nEOF\n",
       {},
       [](const Model& m) {
         EXPECT_EQ(m.Ncomp, 70);
         EXPECT_EQ(m.NameList[68], "excreta");
         EXPECT_EQ(m.NameList[69], "feces");
         EXPECT_EQ(m.NameList[70], "urine");
         EXPECT_EQ(m.TransferIndex[1][70], 1);
         // c1->excreta is the third transfer line, so entry [1][68] is 3.
         EXPECT_EQ(m.TransferIndex[1][68], 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<Model> r = ReadText(c.file, c.crlf);
    ASSERT_TRUE(r) << r.error().Text();
    // An empty list is checked only for a model without names; the large
    // models check their names themselves.
    if (!c.names.empty() || (*r).Ncomp == 0) {
      EXPECT_EQ(Names((*r)), c.names);
    }
    c.check((*r));
  }
}

TEST(ModelFile, AcceptsExactly60TransfersOutOfAndIntoOneCompartment) {
  for (bool out : {true, false}) {
    SCOPED_TRACE(out ? "out of" : "into");
    // A repeated pair counts once, as the transfer lists hold it once.
    std::string text = ManyTransfers(60, out);
    // Inserts a second hub->c1 (or c1->hub) before the final "EOF\n", its last 4 characters. This
    // gives 61 lines, but only 60 distinct pairs against the limit of 60.
    text.insert(text.size() - 4, out ? "hub->c1 2\n" : "c1->hub 2\n");
    Result<Model> r = ReadText(text);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ((*r).Ntran, 61);
  }
}

TEST(ModelFile, AcceptsExactly200TransferLines) {
  std::string text = "COM\nEND L\nh\n";
  // Every line names the same pair, so each compartment's lists hold one transfer and only the
  // limit of 200 lines applies.
  for (int t = 1; t <= 200; ++t) text += "a->b " + std::to_string(t) + "\n";
  Result<Model> r = ReadText(text + "EOF\n");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ((*r).Ntran, 200);
  EXPECT_EQ((*r).TransferRate[200], 200);
  // The repeated pair refers to its last line, 200.
  EXPECT_EQ((*r).TransferIndex[1][2], 200);
}

TEST(ModelFile, AcceptsValuesAtTheirLimits) {
  // 1e30 is the largest magnitude the model takes and 1e-30 the smallest THALF. "-0" reads as 0,
  // which passes both as Ao and as a rate.
  Result<Model> r = ReadText(
      "THALF 1e-30\nCOM\na 1e30 1e30\nb -0 1E+30\nEND L\nh\na->b 1e30\nb->a 0\nb->c "
      "-0\nEOF\n");
  ASSERT_TRUE(r) << r.error().Text();
  const Model& m = (*r);
  EXPECT_EQ(m.DecayConstant, 0.6931471 / 1e-30);
  EXPECT_EQ(m.Ao[1], 1e30);
  EXPECT_EQ(m.Po[1], 1e30);
  EXPECT_EQ(m.Ao[2], 0);
  EXPECT_EQ(m.Po[2], 1e30);
  EXPECT_EQ(m.Ntran, 3);
  EXPECT_EQ(m.TransferRate[1], 1e30);
  EXPECT_EQ(m.TransferRate[2], 0);
  EXPECT_EQ(m.TransferRate[3], 0);
}

TEST(ModelFile, RejectsAMalformedFile) {
  const std::string too_many_names =
      "more than 67 compartment names (the limit is 67, besides the destinations \"excreta\", "
      "\"feces\" and \"urine\")";
  const std::string out_of_range =
      " is out of range (the limit is a magnitude of 1.79769313486232E+308)";
  // For finite values above the model limit of 1E+30.
  const std::string beyond_limit = " is out of range (the limit is a magnitude of 1E+30)";
  std::string many_transfers = "COM\nEND L\nh\n";
  for (int t = 1; t <= 201; ++t) many_transfers += "a->b 1\n";
  many_transfers += "EOF\n";

  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"68 names in compartment lines",
       "title\nCOM\n" + NumberedCompartments(68) + "END L\nh\nEOF\n",
       "input\\TEST.inp, line 70: " + too_many_names},
      {"the 68th name in a transfer line",
       "COM\n" + NumberedCompartments(67) + "END L\nh\nc1->urine 1\nc2->new 1\nEOF\n",
       "input\\TEST.inp, line 72: " + too_many_names},
      {"the 68th name as a transfer source",
       "COM\n" + NumberedCompartments(67) + "END L\nh\nnew->c1 1\nEOF\n",
       "input\\TEST.inp, line 71: " + too_many_names},
      {"201 transfer lines", many_transfers,
       "input\\TEST.inp, line 204: more than 200 transfer lines (the limit is 200)"},
      {"empty file", "", "input\\TEST.inp: the file ends before its \"COM\" line"},
      {"no COM line", "title\nTHALF 2\n",
       "input\\TEST.inp, line 2: the file ends before its \"COM\" line"},
      {"no END L line", "COM\na 1\nEND\n",
       "input\\TEST.inp, line 3: the file ends before its \"END L\" line"},
      {"no transfer heading", "COM\na\nEND L\n",
       "input\\TEST.inp, line 3: the file ends before its \"EOF\" line"},
      {"no EOF line", "COM\na\nEND L\nh\na->b 1",
       "input\\TEST.inp, line 5: the file ends before its \"EOF\" line"},
      {"THALF 0", "THALF 0\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"0\" is not a positive number of days"},
      {"THALF without a value", "THALF\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF is missing"},
      {"THALF negative", "x\nTHALF -8\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: THALF \"-8\" is not a positive number of days"},
      {"THALF not a number", "THALF days\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"days\" is not a number"},
      {"THALF beyond the float range", "THALF 1e999\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"1e999\"" + out_of_range},
      {"THALF so small the decay constant would be infinite", "THALF 1e-320\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"1e-320\" is too small (the limit is 1E-30 days)"},
      {"THALF just below its limit", "THALF 9.9e-31\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"9.9e-31\" is too small (the limit is 1E-30 days)"},
      {"CTOUT beyond the float range", "CTOUT 2e308\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: CTOUT \"2e308\"" + out_of_range},
      {"Ao beyond the float range", "COM\na 1\nb 1E400 1\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 3: Ao \"1E400\"" + out_of_range},
      {"Po beyond the float range", "COM\na 1 -1e999\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: Po \"-1e999\"" + out_of_range},
      {"a rate beyond the float range", "COM\nEND L\nh\na->b 1\nb->a 9e9999\nEOF\n",
       "input\\TEST.inp, line 5: the rate \"9e9999\"" + out_of_range},
      // Finite values so large that the run would overflow to infinity and
      // then NaN in the result rows (found by fuzzing: two compartments of
      // Ao 1e308 gave "Inf" as the total of the time-0 row).
      {"Ao beyond the model limit", "COM\na 1e308\nb 1e308\nEND L\nh\na->b 1\nEOF\n",
       "input\\TEST.inp, line 2: Ao \"1e308\"" + beyond_limit},
      {"negative Ao beyond the model limit", "COM\na -1.1E+30\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: Ao \"-1.1E+30\"" + beyond_limit},
      {"Po beyond the model limit", "CTOUT 10\nCOM\na 1 2e30\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 3: Po \"2e30\"" + beyond_limit},
      {"a rate beyond the model limit", "COM\na 1\nEND L\nh\na->b 1e300\nEOF\n",
       "input\\TEST.inp, line 5: the rate \"1e300\" is out of range (the limit is 1E+30 per "
       "day)"},
      {"a negative rate", "COM\na 1\nEND L\nh\na->b 1\nb->a -0.5\nEOF\n",
       "input\\TEST.inp, line 6: the rate \"-0.5\" is negative (a transfer rate is 0 or more "
       "per day)"},
      // Numbers that are not there: read as 0 they would silently drop a
      // transfer or an intake.
      {"a rate that is a word", "COM\nEND L\nh\na->b abc\nEOF\n",
       "input\\TEST.inp, line 4: the rate \"abc\" is not a number"},
      {"a rate nan", "COM\nEND L\nh\na->b nan\nEOF\n",
       "input\\TEST.inp, line 4: the rate \"nan\" is not a number"},
      {"a rate inf", "COM\nEND L\nh\na->b inf\nEOF\n",
       "input\\TEST.inp, line 4: the rate \"inf\" is not a number"},
      {"a rate with a decimal comma", "COM\nthyroid\nEND L\nh\nthyroid->blood 0,8318\nEOF\n",
       "input\\TEST.inp, line 5: the rate \"0,8318\" has a comma directly after its number (the "
       "decimal mark is \".\")"},
      {"a transfer line without a rate", "COM\nEND L\nh\na->b 1\na->c\nEOF\n",
       "input\\TEST.inp, line 5: the rate is missing"},
      {"a transfer line with blanks but no rate", "COM\nEND L\nh\na->c   \nEOF\n",
       "input\\TEST.inp, line 4: the rate is missing"},
      {"Ao that is a word", "COM\nblood one\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: Ao \"one\" is not a number"},
      {"Ao with a decimal comma", "COM\nst 0,5\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: Ao \"0,5\" has a comma directly after its number (the decimal "
       "mark is \".\")"},
      {"Po that is a word", "COM\nst 1 nan\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 2: Po \"nan\" is not a number"},
      {"CTOUT without a value", "CTOUT\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: CTOUT is missing"},
      {"CTOUT that is a word", "CTOUT thirty\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: CTOUT \"thirty\" is not a number"},
      {"THALF with a decimal comma", "THALF 8,02\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: THALF \"8,02\" has a comma directly after its number (the "
       "decimal mark is \".\")"},
      // Lines that would make nameless or mangled compartments.
      {"a compartment line that begins with a blank", "COM\na\n  b 1\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 3: the line begins with a blank: a compartment name must begin in "
       "the first column"},
      {"a transfer line without an arrow", "COM\nEND L\nh\na b 1\nEOF\n",
       "input\\TEST.inp, line 4: the transfer line has no \"->\""},
      {"a transfer without a source", "COM\nEND L\nh\n->b 1\nEOF\n",
       "input\\TEST.inp, line 4: the transfer names no source compartment before \"->\""},
      {"a blank after the arrow", "COM\nEND L\nh\na-> b 1\nEOF\n",
       "input\\TEST.inp, line 4: the transfer names no destination compartment right after "
       "\"->\""},
      // What would create or destroy activity.
      {"a transfer from a compartment to itself", "COM\na 1\nEND L\nh\nA->a 2\nEOF\n",
       "input\\TEST.inp, line 5: a transfer from \"a\" to itself"},
      {"61 transfers out of one compartment", ManyTransfers(61, true),
       "input\\TEST.inp, line 64: more than 60 transfers out of \"hub\" (the limit is 60)"},
      {"61 transfers into one compartment", ManyTransfers(61, false),
       "input\\TEST.inp, line 64: more than 60 transfers into \"hub\" (the limit is 60)"},
      {"a negative Ao", "COM\na 1\nb -0.1\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 3: Ao \"-0.1\" is negative"},
      {"a negative Po", "CTOUT 5\nCOM\na 0 -2\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 3: Po \"-2\" is negative"},
      {"a negative CTOUT", "CTOUT -3\nCOM\nEND L\nh\nEOF\n",
       "input\\TEST.inp, line 1: CTOUT \"-3\" is negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<Model> r = ReadText(c.file);
    ASSERT_FALSE(r);
    // Text() joins the file name, the line number when there is one, and the message.
    EXPECT_EQ(r.error().Text(), c.message);
  }
}

}  // namespace
}  // namespace zarnel
