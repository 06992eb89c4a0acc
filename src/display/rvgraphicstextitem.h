#pragma once

#include <QGraphicsTextItem>

// The one item that shows the whole script in the prompter scene.
class RVGraphicsTextItem : public QGraphicsTextItem
{
public:
    RVGraphicsTextItem();
    ~RVGraphicsTextItem() override;
};
