/*
 * Shows message boxes and file pickers without blocking: each request builds a dialog on the heap,
 * opens it and returns, and the answer reaches the callback later from the dialog's finished
 * signal. No state is kept between requests, and each dialog deletes itself once closed.
 */
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/dialogs.h"

namespace velmor {
namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

class QtDialogs final : public Dialogs {
 public:
  void message(const MessageDialogRequest& r, std::function<void(bool)> done) override {
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(qstr(r.title));
    box->setText(qstr(r.message));
    box->setIcon(r.kind == "error"     ? QMessageBox::Critical
                 : r.kind == "warning" ? QMessageBox::Warning
                                       : QMessageBox::Information);
    QPushButton* accept = nullptr;
    if (r.buttons == "YesNo") {
      accept = box->addButton(r.ok_label ? qstr(*r.ok_label) : QStringLiteral("Yes"), QMessageBox::YesRole);
      box->addButton(r.cancel_label ? qstr(*r.cancel_label) : QStringLiteral("No"), QMessageBox::NoRole);
    } else {
      accept = box->addButton(r.ok_label ? qstr(*r.ok_label) : QStringLiteral("OK"), QMessageBox::AcceptRole);
      if (r.buttons == "OkCancel") {
        box->addButton(r.cancel_label ? qstr(*r.cancel_label) : QStringLiteral("Cancel"), QMessageBox::RejectRole);
      }
    }
    box->setDefaultButton(accept);
    // The clicked button is compared by pointer because a button added with its own text and role
    // has no standard result code. Cancel and No therefore both give false.
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, done] { done(box->clickedButton() == accept); });
    box->open();
  }

  void pick(const FileDialogRequest& r, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    auto* dialog = new QFileDialog(nullptr, qstr(r.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save wins over directory, and directory over multiple, so a save request picks a single name
    // that need not exist yet.
    dialog->setFileMode(r.save        ? QFileDialog::AnyFile
                        : r.directory ? QFileDialog::Directory
                        : r.multiple  ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
    if (r.default_path) dialog->selectFile(qstr(*r.default_path));
    QStringList filters;
    for (const auto& [name, extensions] : r.filters) {
      QStringList globs;
      // A filter named Images with png and jpg becomes "Images (*.png *.jpg)", the form in which
      // Qt expects the patterns.
      for (const auto& e : extensions) globs << QStringLiteral("*.") + qstr(e);
      filters << qstr(name) + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
      // Cancelling answers with no list at all, which callers can tell apart from a list of paths.
      if (result != QDialog::Accepted) return done(std::nullopt);
      std::vector<std::string> paths;
      for (const QString& f : dialog->selectedFiles()) paths.push_back(f.toStdString());
      done(paths);
    });
    dialog->open();
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_qt_dialogs() { return std::make_unique<QtDialogs>(); }

}  // namespace velmor
