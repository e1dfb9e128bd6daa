#pragma once
// One step of an include path of the site navigation document: the navigation id of a node to
// open beyond the level limit and, for a link generated from a view record, its ordinal (0 for
// the node of the page itself).

namespace wq {

class Nav_IncludeLevel {
public:
    long NavId() const noexcept { return navId_; }
    void NavId(long navId) noexcept { navId_ = navId; }
    long Level() const noexcept { return level_; }
    void Level(long level) noexcept { level_ = level; }

private:
    long navId_ = 0;
    long level_ = 0;
};

} // namespace wq
