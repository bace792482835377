// Scheduled starts through the Task Scheduler 2.0 (ITaskService): one task in the root folder per
// name, started with the user's own interactive logon (as the program would be), its triggers from
// common/TaskTriggers.h, and the program as the action's path with its arguments beside it, never
// one command string. A start missed while the machine was off runs when it can.
#include <windows.h>
// After windows.h, which it needs.
#include <taskschd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/TaskScheduler.h"
#include "common/TaskTriggers.h"
#include "common/windows/WideText.h"

namespace vornel::common {
namespace {

// Owns one reference of a COM interface.
template <typename Interface>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  // Hands the pointer's address to a call that fills it in; the callers shown use it only on an
  // empty object, so no held reference is overwritten.
  Interface** out() { return &pointer_; }
  void** outVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// A BSTR for one call.
class Text {
 public:
  // Converts the UTF-8 text to UTF-16 through WideText, then copies it into a BSTR that the
  // destructor frees.
  explicit Text(const std::string& text) : bstr_(::SysAllocString(WideText(text).c_str())) {}
  explicit Text(const wchar_t* text) : bstr_(::SysAllocString(text)) {}
  ~Text() { ::SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// COM for the calls of one request: the desktop program's thread may have it already, in either
// model; only an initialisation made here is undone here.
class ComSession {
 public:
  // On a thread already initialised in the same model this returns S_FALSE, which SUCCEEDED
  // accepts, so the destructor's CoUninitialize balances that call as well.
  ComSession() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComSession() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  // RPC_E_CHANGED_MODE means the thread already runs in the multithreaded model. COM is usable
  // there, so it counts as success, and the destructor leaves that initialisation alone.
  HRESULT Result() const { return result_ == RPC_E_CHANGED_MODE ? S_OK : result_; }

 private:
  HRESULT result_;
};

// Builds the message for a failed step from the system's text for the result plus its code in hex.
// For example, step "connect" gives "the Task Scheduler refused to connect: <system text>
// (0x...)", or just the hex code when the system has no text for it.
SchedulerResult Failure(const std::string& step, HRESULT result) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text ? std::string(text, length) : std::string();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return {false,
          "the Task Scheduler refused to " + step + ": " + (message.empty() ? code : message + " (" + code + ")")};
}

// The result GetTask and DeleteTask give for a name with no task; Failure would print it as
// 0x80070002.
const HRESULT kTaskNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The service connected, and its root folder, where the tasks of both programs live.
SchedulerResult OpenRoot(Com<ITaskService>& service, Com<ITaskFolder>& root) {
  HRESULT result =
      ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, service.outVoid());
  if (FAILED(result)) return Failure("start", result);
  VARIANT none;
  ::VariantInit(&none);
  // Empty VARIANTs connect to the local machine as the calling user.
  result = service->Connect(none, none, none, none);
  if (FAILED(result)) return Failure("connect", result);
  result = service->GetFolder(Text(L"\\"), root.out());
  if (FAILED(result)) return Failure("open its root folder", result);
  return {true, {}};
}

// The weekly and monthly triggers' own interfaces are missing from the toolchain's taskschd.h, so
// their properties are set by name through the dispatch interface every trigger has.
HRESULT PutProperty(IDispatch& object, const wchar_t* name, VARIANT value) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // Looks up the property's id by name at run time, then sets the property with
  // DISPATCH_PROPERTYPUT.
  const HRESULT found = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(found)) return found;
  DISPID put = DISPID_PROPERTYPUT;
  // A property put takes its value as one named argument whose id is DISPID_PROPERTYPUT; the
  // fields are the value, that id, one argument and one named argument.
  DISPPARAMS parameters{&value, &put, 1, 1};
  return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr, nullptr);
}

// Wraps a number as a VT_I2, the 16-bit type given below to DaysOfWeek, WeeksInterval and
// MonthsOfYear.
VARIANT ShortValue(unsigned value) {
  VARIANT variant;
  ::VariantInit(&variant);
  variant.vt = VT_I2;
  variant.iVal = static_cast<SHORT>(value);
  return variant;
}

HRESULT AddTrigger(ITriggerCollection& triggers, const TaskTrigger& wanted) {
  const TASK_TRIGGER_TYPE2 type = wanted.kind == TriggerKind::Daily    ? TASK_TRIGGER_DAILY
                                  : wanted.kind == TriggerKind::Weekly ? TASK_TRIGGER_WEEKLY
                                                                       : TASK_TRIGGER_MONTHLY;
  Com<ITrigger> trigger;
  // Create already adds the new trigger to the task's collection; the calls below only fill it in.
  HRESULT result = triggers.Create(type, trigger.out());
  if (FAILED(result)) return result;
  // The start boundary from TriggersFor sets the first possible run and the time of day for every
  // kind of trigger.
  result = trigger->put_StartBoundary(Text(wanted.startBoundary));
  if (FAILED(result)) return result;
  switch (wanted.kind) {
    case TriggerKind::Daily: {
      Com<IDailyTrigger> daily;
      result = trigger->QueryInterface(IID_IDailyTrigger, daily.outVoid());
      return FAILED(result) ? result : daily->put_DaysInterval(1);
    }
    case TriggerKind::Weekly: {
      HRESULT set = PutProperty(*trigger.get(), L"DaysOfWeek", ShortValue(wanted.daysOfWeek));
      // Sets the weekday mask, then a repeat of every week; the weekly case ends here.
      return FAILED(set) ? set : PutProperty(*trigger.get(), L"WeeksInterval", ShortValue(1));
    }
    case TriggerKind::Monthly:
      break;
  }
  // From here on only monthly triggers remain; the day mask is set only when the trigger names at
  // least one day.
  if (wanted.daysOfMonth != 0) {
    VARIANT days;
    ::VariantInit(&days);
    days.vt = VT_I4;
    days.lVal = static_cast<LONG>(wanted.daysOfMonth);
    result = PutProperty(*trigger.get(), L"DaysOfMonth", days);
    if (FAILED(result)) return result;
  }
  result = PutProperty(*trigger.get(), L"MonthsOfYear", ShortValue(wanted.monthsOfYear));
  // Stops here when the months could not be set or when the trigger does not ask for the last day
  // of each month.
  if (FAILED(result) || !wanted.runOnLastDayOfMonth) return result;
  VARIANT lastDay;
  ::VariantInit(&lastDay);
  lastDay.vt = VT_BOOL;
  lastDay.boolVal = VARIANT_TRUE;
  return PutProperty(*trigger.get(), L"RunOnLastDayOfMonth", lastDay);
}

HRESULT AddAction(ITaskDefinition& task, const ScheduledCommand& command) {
  Com<IActionCollection> actions;
  HRESULT result = task.get_Actions(actions.out());
  if (FAILED(result)) return result;
  Com<IAction> action;
  result = actions->Create(TASK_ACTION_EXEC, action.out());
  if (FAILED(result)) return result;
  Com<IExecAction> exec;
  result = action->QueryInterface(IID_IExecAction, exec.outVoid());
  if (FAILED(result)) return result;
  result = exec->put_Path(Text(command.programPath));
  // Arguments are set only when there are any; WindowsArguments joins them into the one string
  // that the action keeps beside the path.
  if (FAILED(result) || command.arguments.empty()) return result;
  return exec->put_Arguments(Text(WindowsArguments(command.arguments)));
}

HRESULT Configure(ITaskDefinition& task) {
  Com<ITaskSettings> settings;
  HRESULT result = task.get_Settings(settings.out());
  if (FAILED(result)) return result;
  result = settings->put_StartWhenAvailable(VARIANT_TRUE);
  if (FAILED(result)) return result;
  // A pass over a large volume may take hours: no limit of the scheduler's own ends it.
  // (The logon, the user's own interactive one, is given where the task is registered.)
  return settings->put_ExecutionTimeLimit(Text(L"PT0S"));
}

class TaskSchedulerService final : public TaskScheduler {
 public:
  // Deleting a task that does not exist counts as success, so removing a task twice, or removing
  // one never registered, does not fail.
  SchedulerResult DeleteTask(const std::string& taskName) override {
    // Declared first so it is destroyed last: the Com objects release their references before COM
    // is uninitialised, as in every method here.
    const ComSession com;
    if (FAILED(com.Result())) return Failure("start", com.Result());
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    if (SchedulerResult opened = OpenRoot(service, root); !opened.ok) return opened;
    const HRESULT result = root->DeleteTask(Text(taskName), 0);
    if (FAILED(result) && result != kTaskNotFound) return Failure("delete the task " + taskName, result);
    return {true, {}};
  }

  SchedulerResult AddTask(const std::string& taskName, const std::string& programPath, ScheduleRepeat repeat,
                          const ScheduleStart& start) override {
    // A task with no arguments, registered through the same Register as AddCommandTask.
    return Register(taskName, ScheduledCommand{programPath, {}, true}, repeat, start);
  }

  SchedulerResult AddCommandTask(const std::string& taskName, const ScheduledCommand& command, ScheduleRepeat repeat,
                                 const ScheduleStart& start) override {
    return Register(taskName, command, repeat, start);
  }

  // Answers with the outcome, whether the task exists, and its registered XML as UTF-8; a missing
  // task is a successful answer saying it does not exist.
  TaskDescription DescribeTask(const std::string& taskName) override {
    const ComSession com;
    if (FAILED(com.Result())) return {Failure("start", com.Result()), false, {}};
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    if (SchedulerResult opened = OpenRoot(service, root); !opened.ok) return {opened, false, {}};
    Com<IRegisteredTask> task;
    HRESULT result = root->GetTask(Text(taskName), task.out());
    if (result == kTaskNotFound) return {{true, {}}, false, {}};
    if (FAILED(result)) return {Failure("look up the task " + taskName, result), false, {}};
    BSTR xml = nullptr;
    result = task->get_Xml(&xml);
    // The task was found, so it is reported as existing even when its XML cannot be read.
    if (FAILED(result)) return {Failure("describe the task " + taskName, result), true, {}};
    std::string text = Utf8Text(xml);
    ::SysFreeString(xml);
    return {{true, {}}, true, std::move(text)};
  }

 private:
  static SchedulerResult Register(const std::string& taskName, const ScheduledCommand& command, ScheduleRepeat repeat,
                                  const ScheduleStart& start) {
    const ComSession com;
    if (FAILED(com.Result())) return Failure("start", com.Result());
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    if (SchedulerResult opened = OpenRoot(service, root); !opened.ok) return opened;
    HRESULT result = S_OK;
    Com<ITaskDefinition> task;
    // Each failure names its own step, so the message shows how far registration got.
    if (FAILED(result = service->NewTask(0, task.out()))) return Failure("make a task", result);
    if (FAILED(result = Configure(*task.get()))) return Failure("set the task's settings", result);
    Com<ITriggerCollection> triggers;
    if (FAILED(result = task->get_Triggers(triggers.out()))) return Failure("add the task's start", result);
    // Adds one trigger per entry from TriggersFor; the first that fails stops everything before
    // the task is registered.
    for (const TaskTrigger& trigger : TriggersFor(repeat, start))
      if (FAILED(result = AddTrigger(*triggers.get(), trigger))) return Failure("add the task's start", result);
    if (FAILED(result = AddAction(*task.get(), command))) return Failure("set the program the task starts", result);
    VARIANT none;
    ::VariantInit(&none);
    Com<IRegisteredTask> registered;
    // TASK_CREATE_OR_UPDATE replaces any task of the same name; TASK_LOGON_INTERACTIVE_TOKEN runs
    // it only while the user is logged on, with no password stored.
    result = root->RegisterTaskDefinition(Text(taskName), task.get(), TASK_CREATE_OR_UPDATE, none, none,
                                          TASK_LOGON_INTERACTIVE_TOKEN, none, registered.out());
    if (FAILED(result)) return Failure("register the task " + taskName, result);
    return {true, {}};
  }
};

}  // namespace

// Each call on the returned scheduler opens its own COM session, so no COM state is kept between
// calls.
std::unique_ptr<TaskScheduler> MakeSystemTaskScheduler() { return std::make_unique<TaskSchedulerService>(); }

}  // namespace vornel::common
