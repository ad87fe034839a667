#pragma once

// Failures are values: every fallible operation returns ErrorOr<T, E>; TRY unwraps or returns
// the error to the caller.

#include <expected>
#include <string>
#include <utility>

namespace halvorn {

template<typename T, typename E = std::string>
using ErrorOr = std::expected<T, E>;

template<typename E>
constexpr std::unexpected<std::decay_t<E>> fail(E&& error)
{
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}

// Statement expression (GCC/Clang): evaluates to the value, or returns the error from the caller.
#define TRY(expression)                                                   \
    ({                                                                    \
        auto _halvorn_try = (expression);                                 \
        if (!_halvorn_try) [[unlikely]]                                   \
            return std::unexpected(std::move(_halvorn_try).error());      \
        std::move(_halvorn_try).value();                                  \
    })
