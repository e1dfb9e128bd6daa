#pragma once
// GMime as the mail layer uses it: the library set up once per process, the parser options every reading
// shares (UTF-8 first, Windows-1252 as the fallback charset of 8-bit text, loose address parsing), and the owner of
// a GMime object, which gives its reference back when it goes.

#include <gmime/gmime.h>

#include <memory>

namespace wq::platform::mail {

template <class T> struct GObjectUnref {
    void operator()(T* object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// The process's parser options, made (with the library's set-up) on first use; never freed.
GMimeParserOptions* SharedParserOptions();

} // namespace wq::platform::mail
