#pragma once

#include <QPointer>
#include <QWidget>

class TextField;

// A search field on a background strip. Return in the field is the search button.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    TextField* textField() const { return field_; }
    void resignFirstResponder();

signals:
    void searchButtonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> background_;
    TextField* field_ = nullptr;
};
