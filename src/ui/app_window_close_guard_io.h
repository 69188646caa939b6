#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace quarv {

// What the close guard needs of the platform's window control.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    // Returns an error text when the control cannot be used.
    virtual std::optional<QString> waitUntilReady() = 0;
    virtual std::optional<QString> setPreventClose(bool prevent) = 0;
    virtual std::optional<QString> closeWindow() = 0;
    // One subscriber receives every close request while interception is on.
    virtual void subscribe(std::function<void()> onCloseRequest) = 0;
    virtual void unsubscribe() = 0;
};

// The window control of a Qt top-level widget: an event filter holds close
// events while interception is on and reports them as close requests.
class QtWindowControl : public QObject, public WindowControl {
    Q_OBJECT

  public:
    explicit QtWindowControl(QWidget* window);

    std::optional<QString> waitUntilReady() override;
    std::optional<QString> setPreventClose(bool prevent) override;
    std::optional<QString> closeWindow() override;
    void subscribe(std::function<void()> onCloseRequest) override;
    void unsubscribe() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    bool preventClose_ = false;
    std::function<void()> onCloseRequest_;
};

}  // namespace quarv
