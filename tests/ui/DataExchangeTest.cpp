/*
 * Checks that DoDataExchange carries member values into a dialog's controls and back through the
 * DDX_ and DDV_ calls. Each box goes to a handler instead of the screen. The fixture registers
 * both templates, records every box and shows ExchangeDialog 4000 with focus, so a test can type
 * into its edits, call UpdateData(TRUE) and check the members, the single box and the focused
 * control. Other tests cover modal results, box captions, controls that outlive their dialog, and
 * number text that must read back as the same number.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <QTimer>

#include "App.h"
#include "Dialog.h"
#include "UiTestSupport.h"

namespace {

// The ids 10 to 13 are the ones ExchangeDialog::DoDataExchange exchanges; the template at 235
// gives 6 as the count of these entries.
const DialogControl kControls[] = {
    {ControlKind::Edit, 10, "", WS_BORDER, 5, 5, 60, 12},
    {ControlKind::Edit, 11, "", WS_BORDER, 5, 20, 60, 12},
    {ControlKind::Edit, 12, "", WS_BORDER, 5, 35, 60, 12},
    {ControlKind::CheckBox, 13, "Check", 0, 5, 50, 60, 12},
    {ControlKind::DefPushButton, IDOK, "OK", 0, 5, 65, 40, 14},
    {ControlKind::PushButton, IDCANCEL, "Cancel", 0, 50, 65, 40, 14},
};
// Id 4000 is the one ExchangeDialog passes to CDialog and the fixture passes to Create.
const DialogTemplate kTemplate = {4000, "Exchange", WS_POPUP | WS_CAPTION, 0, 0, 120, 90, kControls, 6};

class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(4000) {}
  // Each DDV check follows its own DDX call, and the exchange stops at the first failure, so a bad
  // count leaves m_ratio, m_name and m_flag untouched.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_count);
    DDV_MinMaxInt(pDX, m_count, 1, 10);
    DDX_Text(pDX, 11, m_ratio);
    DDV_MinMaxDouble(pDX, m_ratio, 0.0, 1.0);
    DDX_Text(pDX, 12, m_name);
    // The limit of 5 also holds in the edit itself: typing "abcdef" reads back as "abcde" without
    // a box.
    DDV_MaxChars(pDX, m_name, 5);
    DDX_Check(pDX, 13, m_flag);
  }
  int m_count = 3;
  double m_ratio = 0.25;
  CString m_name = "abc";
  int m_flag = 1;
};

// A number without a range and a float, as the Deep sky limit and the
// animation speed are kept.
const DialogControl kNumberControls[] = {
    {ControlKind::Edit, 10, "", WS_BORDER, 5, 5, 60, 12},
    {ControlKind::Edit, 11, "", WS_BORDER, 5, 20, 60, 12},
    {ControlKind::DefPushButton, IDOK, "OK", 0, 5, 65, 40, 14},
};
// Id 4001 belongs to NumberDialog; the count 3 matches kNumberControls.
const DialogTemplate kNumberTemplate = {4001, "Numbers", WS_POPUP | WS_CAPTION, 0, 0, 120, 90, kNumberControls, 3};

class NumberDialog : public CDialog {
 public:
  NumberDialog() : CDialog(4001) {}
  // There is no DDV here, yet DDX_Text alone refuses infinities, NaNs and overflowing text for
  // both the double and the float.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_limit);
    DDX_Text(pDX, 11, m_speed);
  }
  double m_limit = 30.0;
  float m_speed = 3000.0f;
};

struct Box {
  CString text;
  CString caption;
};

class DataExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    AfxRegisterDialogs(&kTemplate, 1);
    AfxRegisterDialogs(&kNumberTemplate, 1);
    boxes.clear();
    // Answering IDOK at once keeps a test from waiting on a box; TearDown removes the handler.
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT) {
      boxes.push_back({text, caption});
      return IDOK;
    });
    ASSERT_TRUE(dialog.Create(4000));
    dialog.ShowWindow(SW_SHOW);
    // The window is activated and its events processed so that focusWidget() checks see focus move
    // to a failing control.
    dialog.GetWidget()->activateWindow();
    QCoreApplication::processEvents();
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }
  void Type(int id, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)->GetWidget());
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromLatin1(text));
  }
  ExchangeDialog dialog;
  std::vector<Box> boxes;
};

}  // namespace

// "0.25" shows before any UpdateData, so Create fills the controls from the members; " 7 " with
// spaces still reads as 7.
TEST_F(DataExchange, ShowsMembersThenTakesValidInput) {
  CString shown;
  dialog.GetDlgItemText(11, shown);
  EXPECT_EQ(shown, "0.25");
  EXPECT_EQ(dialog.IsDlgButtonChecked(13), 1u);
  Type(10, " 7 ");
  Type(11, "0.5");
  Type(12, "xyz");
  dialog.CheckDlgButton(13, 0);
  EXPECT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(dialog.m_count, 7);
  EXPECT_DOUBLE_EQ(dialog.m_ratio, 0.5);
  EXPECT_EQ(dialog.m_name, "xyz");
  EXPECT_EQ(dialog.m_flag, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DataExchange, StopsAtTheFirstFailureWithOneMessage) {
  struct Case {
    const char* count;
    const char* ratio;
    const char* message;
    int failingControl;
  };
  const Case cases[] = {
      {"12", "5", "Please enter an integer between 1 and 10.", 10},
      {"x1", "5", "Please enter an integer.", 10},
      {"4", "1.5", "Please enter a number between 0 and 1.", 11},
      {"4", "0,5", "Please enter a number.", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    boxes.clear();
    // Members are reset for each case because a field that passes earlier, such as count "4", has
    // already written its member.
    dialog.m_count = 3;
    dialog.m_ratio = 0.25;
    dialog.m_name = "abc";
    Type(10, c.count);
    Type(11, c.ratio);
    // Text in control 12 that would pass proves the exchange stopped before it when m_name stays
    // "abc".
    Type(12, "changed");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    // Later members are left as they were.
    EXPECT_EQ(dialog.m_name, "abc");
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(c.failingControl)->GetWidget());
  }
}

TEST_F(DataExchange, TextLengthIsLimitedInTheControl) {
  Type(10, "2");
  Type(11, "0.1");
  Type(12, "abcdef");
  EXPECT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(dialog.m_name, "abcde");
  EXPECT_TRUE(boxes.empty());
  // A longer member value than the limit is refused when taken back.
  CDataExchange dx(&dialog, TRUE);
  DDV_MaxChars(&dx, "abcdefgh", 5);
  EXPECT_TRUE(dx.m_failed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Please enter no more than 5 characters.");
}

TEST_F(DataExchange, ModalDialogReturnsButtonResultAndMissingTemplateGivesMinusOne) {
  ExchangeDialog modal;
  // The zero-delay timer fires inside DoModal's own loop and clicks the button there.
  QTimer::singleShot(0, [&modal]() { modal.SendControlNotify(IDOK, BN_CLICKED); });
  EXPECT_EQ(modal.DoModal(), IDOK);
  ExchangeDialog cancelled;
  QTimer::singleShot(0, [&cancelled]() { cancelled.SendControlNotify(IDCANCEL, BN_CLICKED); });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  CDialog missing(4999);
  // Template 4999 is never registered, so DoModal gives -1.
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST(MessageBoxes, CaptionDefaultsToTheApplicationTitle) {
  TestApplication();
  // String 57344 becomes the default caption, and string 700 comes back as "Text %d", unformatted.
  static const StringResource kTitle[] = {{57344, "Title from table"}, {700, "Text %d"}};
  AfxRegisterStrings(kTitle, 2);
  CString caption, text;
  UINT type = 0;
  SetMessageBoxHandler([&](const CString& t, const CString& c, UINT ty) {
    text = t;
    caption = c;
    type = ty;
    return IDYES;
  });
  EXPECT_EQ(AfxMessageBox(700, MB_YESNO), IDYES);
  EXPECT_EQ(text, "Text %d");
  EXPECT_EQ(caption, "Title from table");
  EXPECT_EQ(type, MB_YESNO);
  EXPECT_EQ(MessageBox(nullptr, "Body", "Own caption", MB_OK), IDYES);
  EXPECT_EQ(caption, "Own caption");
  SetMessageBoxHandler(nullptr);
  CString missing = "x";
  // A failed load empties its output rather than leaving "x".
  EXPECT_FALSE(AfxLoadString(12345, missing));
  EXPECT_TRUE(missing.IsEmpty());
}

namespace {

class NotifiedDialog : public ExchangeDialog {
 public:
  explicit NotifiedDialog(int& heard) {
    // Both handlers count into `heard`, which outlives the dialog within each loop pass.
    MapNotify(13, BN_CLICKED, [&heard](int) { ++heard; });
    MapNotify(10, EN_SETFOCUS, [&heard](int) { ++heard; });
  }
};

}  // namespace

// A destroyed window's widgets are deleted later; until then a click or a
// focus on them must not reach the object, which may itself be gone.
TEST(DestroyedDialog, ItsLingeringControlsReachNoHandler) {
  TestApplication();
  AfxRegisterDialogs(&kTemplate, 1);
  for (bool deleteObject : {false, true}) {
    SCOPED_TRACE(deleteObject ? "object deleted" : "object kept");
    int heard = 0;
    auto* dialog = new NotifiedDialog(heard);
    ASSERT_TRUE(dialog->Create(4000));
    dialog->ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    // QPointer becomes null if its widget is deleted, which is how 439 tells the widgets still
    // exist.
    QPointer<QWidget> box = dialog->GetDlgItem(13)->GetWidget();
    QPointer<QWidget> edit = dialog->GetDlgItem(10)->GetWidget();
    ASSERT_TRUE(box && edit);
    heard = 0;  // the first edit's focus on showing
    dialog->DestroyWindow();
    if (deleteObject) {
      delete dialog;
      dialog = nullptr;
    }
    ASSERT_TRUE(box && edit) << "the widgets are deleted later, not at once";
    QMetaObject::invokeMethod(box, "click");
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(edit, &focus);
    EXPECT_EQ(heard, 0);
    // In the deleted case this deletes nullptr and does nothing; sending DeferredDelete then
    // removes the lingering widgets before the next pass.
    delete dialog;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A field of a number refuses what is no finite number, with the number
// message and the field focused, whether or not a range follows it.
TEST_F(DataExchange, NumberFieldsRefuseWhatIsNoFiniteNumber) {
  NumberDialog numbers;
  ASSERT_TRUE(numbers.Create(4001));
  numbers.ShowWindow(SW_SHOW);
  numbers.GetWidget()->activateWindow();
  QCoreApplication::processEvents();
  auto type = [&numbers](int id, const char* text) { numbers.SetDlgItemText(id, text); };
  // Each text goes into one field while the other holds a valid number; "1e999" and "-1e400"
  // overflow a double.
  for (const char* text : {"inf", "-inf", "Infinity", "nan", "-NaN", "nan(12)", "1e999", "-1e400"}) {
    for (int field : {10, 11}) {
      SCOPED_TRACE(std::string(text) + (field == 10 ? " as a double" : " as a float"));
      boxes.clear();
      numbers.m_limit = 30.0;
      numbers.m_speed = 3000.0f;
      type(10, field == 10 ? text : "12.5");
      type(11, field == 11 ? text : "2");
      EXPECT_FALSE(numbers.UpdateData(TRUE));
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Please enter a number.");
      EXPECT_EQ(QApplication::focusWidget(), numbers.GetDlgItem(field)->GetWidget());
      // When field 10 fails, field 11 is never read; when field 11 fails, m_limit already holds
      // 12.5, so it is checked only for field 10.
      EXPECT_EQ(numbers.m_speed, 3000.0f);
      if (field == 10) EXPECT_EQ(numbers.m_limit, 30.0);
    }
  }
  // A float beyond the float range is no float either.
  boxes.clear();
  type(10, "1");
  // 1e39 fits a double but lies beyond the largest float, about 3.4e38.
  type(11, "1e39");
  EXPECT_FALSE(numbers.UpdateData(TRUE));
  EXPECT_EQ(boxes.size(), 1u);
  numbers.DestroyWindow();
}

// What a number field shows reads back as the same number, so that OK
// without a change keeps it: a float with the digits it needs (1.234567e-9
// was shown as 1.23457e-09), a double likewise.
TEST_F(DataExchange, NumberFieldsShowWhatReadsBackAsItself) {
  NumberDialog numbers;
  ASSERT_TRUE(numbers.Create(4001));
  struct Case {
    double limit;
    float speed;
    const char* limitShown;
    const char* speedShown;
  };
  // 16777217.0f is already 16777216 as a float, since 2^24+1 has no float form;
  // 0.30000000000000004 needs all 17 digits to read back as itself.
  const Case cases[] = {
      {30.0, 3000.0f, "30", "3000"},
      {0.1, 0.1f, "0.1", "0.1"},
      {1.0 / 3.0, 1.234567e-9f, "0.3333333333333333", "1.234567e-09"},
      {-1e300, 1e-10f, "-1e+300", "1e-10"},
      {14.125, 2.5e-10f, "14.125", "2.5e-10"},
      {0.30000000000000004, 16777217.0f, "0.30000000000000004", "16777216"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limitShown);
    numbers.m_limit = c.limit;
    numbers.m_speed = c.speed;
    numbers.UpdateData(FALSE);
    CString limit, speed;
    numbers.GetDlgItemText(10, limit);
    numbers.GetDlgItemText(11, speed);
    EXPECT_EQ(limit, c.limitShown);
    EXPECT_EQ(speed, c.speedShown);
    // Zeroing the members makes UpdateData(TRUE) rebuild them from the shown text alone, compared
    // exactly.
    numbers.m_limit = 0.0;
    numbers.m_speed = 0.0f;
    EXPECT_TRUE(numbers.UpdateData(TRUE));
    EXPECT_EQ(numbers.m_limit, c.limit);
    EXPECT_EQ(numbers.m_speed, c.speed);
  }
  EXPECT_TRUE(boxes.empty());
  numbers.DestroyWindow();
}
