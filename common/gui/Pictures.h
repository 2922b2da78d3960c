// Small pictures drawn in code, so the window modules carry no image files:
// the open-folder picture of the browse buttons and the programs' icons.
#pragma once

#include <QIcon>
#include <QPixmap>

// A 16 x 15 pixel picture of an opening yellow folder.
QPixmap OpenFolderPicture();

// The window icon of each program, drawn at several sizes.
QIcon VadrelIcon();
QIcon QuillmereIcon();
