#pragma once
// Who sees a layout element: everybody, only members of one of its groups, or everybody but them.

namespace wq {

enum LayoutElementShowTypeEnum : long {
    LayoutElementShowTypeAll = 0,
    LayoutElementShowTypeIncludeUserGroups = 1,
    LayoutElementShowTypeExcludeUserGroups = 2,
};

} // namespace wq
