// What the program's Qt tests share: memory volumes mounted in the library's drive table, a
// recording table of library exports, and an answerer for the modal windows a pass opens.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/Unit_QZ_Exp.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "platform/memory/MemoryVolume.h"
#include "widgets/ImageButton.h"
#include "window/Unit_MOXA_Form.h"

namespace app_test {

// The two reports of the main window's report page, which many tests reach.
inline DefragReport& DefragReportOf(TForm_MOXA& form) { return *form.JSP_MOXA_DefragReport->JSP_MOXA_DMReport; }
inline AnalysisReport& AnalysisReportOf(TForm_MOXA& form) {
  return *form.JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport;
}

// ---- Volumes ------------------------------------------------------------------------------------

// A fresh engine and drive table: no drive mounted, no pacing pauses.
inline void ResetEngineAndDrives() {
  vornel::Drives().UnmountAll();
  vornel::ResetEngineForTests();
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
}

// A volume with `fragmented` files of two extents and `contiguous` files of one, in folder "Data",
// laid out with gaps so the pass has somewhere to combine them.
inline std::shared_ptr<vornel::MemoryVolume> MountFragmentedVolume(const std::string& letter, int fragmented,
                                                                   int contiguous) {
  auto volume = std::make_shared<vornel::MemoryVolume>(65536);
  std::uint64_t lcn = 16;
  for (int i = 0; i < contiguous; ++i) {
    volume->AddFile("Data\\c" + std::to_string(i) + ".bin", {{lcn, 2}});
    lcn += 3;
  }
  for (int i = 0; i < fragmented; ++i) {
    volume->AddFile("Data\\f" + std::to_string(i) + ".bin", {{lcn, 2}, {lcn + 40000, 2}});
    lcn += 5;
  }
  std::string why;
  if (!vornel::Drives().Mount(letter, volume, &why)) qFatal("mount refused: %s", why.c_str());
  return volume;
}

// Holds a pass at its first pacing pause, so a test acts while the pass is known to be running,
// however fast or slow the machine is, then lets it run to its end without pauses. Declared after the window: its end
// opens the gate before the window's end waits for the worker. The worker's copy of the pause function keeps the gate's
// state alive while it wakes.
class PassGate {
 public:
  PassGate() : state_(std::make_shared<State>()) {
    vornel::Drives().SetSleepFunction([state = state_](std::uint32_t) {
      std::unique_lock lock(state->mutex);
      state->reached = true;
      // A stop request opens the gate too (closing the window stops the pass and waits for it);
      // the library's flag has nothing to notify, so it is polled.
      while (!state->open && !vornel::Engine().StopRequested())
        state->changed.wait_for(lock, std::chrono::milliseconds(5));
    });
  }
  ~PassGate() {
    Open();
    vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  }
  PassGate(const PassGate&) = delete;
  PassGate& operator=(const PassGate&) = delete;
  bool Reached() const {
    std::lock_guard lock(state_->mutex);
    return state_->reached;
  }
  void Open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// ---- Recording library table ----------------------------------------------------------------------

// The calls a pass made, in order, with the mode handed to E_fun_MOXA_SetDefragMode.
struct CallLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  void Add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};
inline CallLog& Calls() {
  static CallLog log;
  return log;
}

// Each entry records its name (and its argument where it matters) and forwards to the export.
inline const QZ_Exp& RecordingLibrary() {
  static const QZ_Exp table = [] {
    QZ_Exp t = QZ_Exp::Real();
    t.MOXA_Init = [] {
      Calls().Add("Init");
      return E_fun_MOXA_Init();
    };
    t.MOXA_Start_CB = [](VornelScannedCB a, VornelAnalyzedCB b, VornelFileAnalyzedCB c, VornelFileMoveCB d,
                         VornelProgressCB e, VornelDefragLogCB f) {
      Calls().Add("Start_CB");
      return E_fun_MOXA_Start_CB(a, b, c, d, e, f);
    };
    t.MOXA_AddFiles = [](const char* path) {
      Calls().Add(std::string("AddFiles ") + path);
      return E_fun_MOXA_AddFiles(path);
    };
    t.MOXA_GetWillDefragFileCount = [] {
      Calls().Add("GetWillDefragFileCount");
      return E_fun_MOXA_GetWillDefragFileCount();
    };
    t.MOXA_Start_Analyze = [] {
      Calls().Add("Start_Analyze");
      return E_fun_MOXA_Start_Analyze();
    };
    t.MOXA_SetDefragMode = [](std::int32_t mode) {
      Calls().Add("SetDefragMode " + std::to_string(mode));
      return E_fun_MOXA_SetDefragMode(mode);
    };
    t.MOXA_Start_Defrag = [] {
      Calls().Add("Start_Defrag");
      return E_fun_MOXA_Start_Defrag();
    };
    t.MOXA_GetDefragLog = [] {
      Calls().Add("GetDefragLog");
      return E_fun_MOXA_GetDefragLog();
    };
    t.MOXA_GetDefrag_InfoLog = [](char* buffer) {
      Calls().Add("GetDefrag_InfoLog");
      return E_fun_MOXA_GetDefrag_InfoLog(buffer);
    };
    t.MOXA_GetAnalyze_InfoLog = [](char* buffer) {
      Calls().Add("GetAnalyze_InfoLog");
      return E_fun_MOXA_GetAnalyze_InfoLog(buffer);
    };
    t.QZ_Init = [] {
      Calls().Add("QZ_Init");
      return E_fun_QZ_Init();
    };
    t.QZ_Init_Grid_SetGridColor_CB = [](VornelGridCellCB a, VornelCingulumCB b, VornelCingulumCB c,
                                        VornelFileFragmentCingulumCB d) {
      Calls().Add("SetGridColor_CB");
      return E_fun_QZ_Init_Grid_SetGridColor_CB(a, b, c, d);
    };
    t.QZ_Grid_ReInit = [](std::uint32_t cells) {
      Calls().Add("Grid_ReInit " + std::to_string(cells));
      return E_fun_QZ_Grid_ReInit(cells);
    };
    t.QZ_ScanFile_Cingulum_ReInit = [] {
      Calls().Add("ScanFile_Cingulum_ReInit");
      return E_fun_QZ_ScanFile_Cingulum_ReInit();
    };
    t.QZ_Close_Volume = [] {
      Calls().Add("Close_Volume");
      return E_fun_QZ_Close_Volume();
    };
    return t;
  }();
  return table;
}

// ---- Modal windows --------------------------------------------------------------------------------

// While it lives, answers every modal window that opens: `answer` gets the window and acts on it
// (clicks a button); message boxes are recorded and closed with their first button.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  QStringList messages;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == last_) return;
    last_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->text();
      box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok)->click();
    } else {
      answer_(modal);
    }
    // Bound to timer_, so the reset is dropped when the answerer (a test's local) is gone.
    QTimer::singleShot(0, &timer_, [this] { last_ = nullptr; });
  }
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

// Clicks the named image button of a window.
inline void Click(QWidget* window, const char* buttonName) {
  auto* button = window->findChild<ImageButton*>(QString::fromLatin1(buttonName));
  if (button == nullptr) qFatal("no button %s", buttonName);
  button->click();
}

// Answers the mode dialog with a depth pass, and the summary with its report button.
inline void DepthPassThenReport(QWidget* window) {
  if (window->findChild<ImageButton*>(QStringLiteral("JvImageBn_MOXA_SDR_ViewDefragReport")) != nullptr) {
    Click(window, "JvImageBn_MOXA_SDR_ViewDefragReport");
    return;
  }
  Click(window, "JvImage_MOXA_DM");
  Click(window, "JvImageBn_MOXA_DepthDM");
}

// Shows the main window, checks its only volume and runs a depth pass from the start button, as a
// user would; returns once the pass has ended and the summary's report button was clicked.
template <typename MainForm>
void DepthPassFromTheStartButton(MainForm& form) {
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  ModalAnswerer answer(DepthPassThenReport);
  QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 1);
  form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
  Click(&form, "JvImageBn_MOXA_StartDefrag");
  QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 120000);
}

}  // namespace app_test
