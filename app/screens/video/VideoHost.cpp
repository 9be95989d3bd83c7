/*
 * Borrows a view on construction and returns it, hidden, on destruction, unless it was deleted or
 * has since moved to another parent.
 */
#include "screens/video/VideoHost.h"

#include "media/MediaItem.h"
#include "screens/video/VideoPlayerView.h"

VideoHost::VideoHost(VideoPlayerView* view, const MediaItem& item, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_home(view ? view->parentWidget() : nullptr)
{
    if (m_view)
        m_view->showIn(this, item);
}

VideoHost::~VideoHost()
{
    if (!m_view || m_view->parentWidget() != this)
        return;
    m_view->hide();
    m_view->setParent(m_home);
}
