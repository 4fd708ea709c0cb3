// The window operations the loader's handlers rely on. The Qt window, the batch
// front end and the tests each implement this interface, so the same handlers of
// TMF run under all three. Every call comes from the one thread that runs the
// handlers.
#pragma once

#include <optional>
#include <string>

// The workflow buttons and the always-enabled small buttons of the main window.
enum class TButton { SpeedButton1, Button1, Button2, Button3, Button4, Button5, Button7, Button8 };

// The single-line text fields: Edit1 connect string, Edit2 file path (read-only),
// Edit3 records to read, Edit4 portion size.
enum class TEdit { Edit1, Edit2, Edit3, Edit4 };

class TTextForm;

class IMainView {
 public:
  virtual ~IMainView() = default;

  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& text) = 0;

  virtual std::string Text(TEdit edit) const = 0;
  virtual void SetText(TEdit edit, const std::string& text) = 0;

  virtual bool Enabled(TButton button) const = 0;
  virtual void SetEnabled(TButton button, bool enabled) = 0;

  // Appends one line to the log memo; the memo is never cleared.
  virtual void AppendMemo(const std::string& line) = 0;
  // Panel 0 of the status bar.
  virtual void SetStatusText(const std::string& text) = 0;
  // The code page choice: 0 "DOS", 1 "WIN".
  virtual int RadioIndex() const = 0;
  // Progress 0..100.
  virtual void SetGauge(int percent) = 0;

  // The file-open dialog: the chosen full path, or nothing on cancel.
  virtual std::optional<std::string> OpenFile() = 0;
  // A modal message box with one OK button.
  virtual void MessageBox(const std::string& text) = 0;
  // A modal question with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& question) = 0;
  // The toolkit's display of an exception that a handler did not catch.
  virtual void ShowException(const std::string& text) = 0;
  // A modal text window (help, about); returns when it is closed.
  virtual void ShowModal(TTextForm& form) = 0;

  // Names the OCI library and version loaded at the first connect; the log by default.
  virtual void ReportLibrary(const std::string& line) { AppendMemo(line); }

  // Lets the window repaint what changed during a long handler (a load); takes no
  // user input.
  virtual void ProcessPaint() = 0;
};
