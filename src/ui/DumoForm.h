#pragma once
// Base of the business windows: the window's placement is restored from the layout store when it
// is first shown and saved when it closes.
#include <QWidget>

class TDumoForm : public QWidget {
    Q_OBJECT
public:
    explicit TDumoForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool restored_ = false;
};
