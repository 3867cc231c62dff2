// A drag source of the desktop tests: a small frameless window at a given
// place that drags one file (a text/uri-list with its file: URL) over the
// X display when the left button goes down on it. Prints "ready" once the
// window is shown and "dropped <action>" when the drag ends.
//
//   velmor_drag_source <file> <x> <y>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class Source final : public QWidget {
 public:
  explicit Source(QString file) : file_(std::move(file)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("dropped %d\n", int(action));
    std::fflush(stdout);
  }
  void showEvent(QShowEvent*) override {
    QTimer::singleShot(200, [] {
      std::printf("ready\n");
      std::fflush(stdout);
    });
  }

 private:
  QString file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velmor_drag_source <file> <x> <y>\n");
    return 2;
  }
  QApplication app(argc, argv);
  Source source(QString::fromLocal8Bit(argv[1]));
  source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  source.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), 200, 200);
  source.show();
  return app.exec();
}
