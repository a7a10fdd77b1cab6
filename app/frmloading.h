// The small window shown while a ROM's attack names are read.
#pragma once

#include <QWidget>

class QLabel;

class frmLoading : public QWidget {
    Q_OBJECT
public:
    explicit frmLoading(QWidget* parent = nullptr);

    QLabel* Label1;
};
