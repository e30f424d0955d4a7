#pragma once

#include <QWidget>

// A row of dots, one per page, the current page lit.
class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    void setNumberOfPages(int pages);
    int numberOfPages() const { return pages_; }
    void setCurrentPage(int page);
    int currentPage() const { return current_; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pages_ = 0;
    int current_ = 0;
};
