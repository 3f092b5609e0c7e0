#pragma once

#include "common/Guard.h"
#include "common/Prompter.h"

#include <QObject>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Every window connects its controls through these, so no exception crosses the
// event loop: a failure a handler throws is shown with its own message and the
// program goes on. The handler is a member function of the receiver or any
// callable; it may take the signal's arguments or none of them.
//
//     connectGuarded(sendButton, &QPushButton::clicked, this, prompter, &ChatTab::sendMessage);
//     connectGuarded(list, &QListView::activated, this, prompter, [this](const QModelIndex &i) {
//     open(i.row()); });
namespace guarded_detail {
template <typename Receiver, typename Handler, typename... Args> constexpr bool callable()
{
    if constexpr (std::is_member_function_pointer_v<Handler>)
        return std::is_invocable_v<Handler &, Receiver *, Args...>;
    else
        return std::is_invocable_v<Handler &, Args...>;
}

template <typename Receiver, typename Handler, typename... Args>
void call(Receiver *receiver, Handler &handler, Args &&...args)
{
    if constexpr (std::is_member_function_pointer_v<Handler>)
        std::invoke(handler, receiver, std::forward<Args>(args)...);
    else
        std::invoke(handler, std::forward<Args>(args)...);
}

// Calls the handler with as many of the signal's leading arguments as it takes,
// as QObject::connect does (and never with a signal's private tag).
template <std::size_t N, typename Receiver, typename Handler, typename Tuple>
void callWithLeading(Receiver *receiver, Handler &handler, const Tuple &args)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        if constexpr (callable<Receiver, Handler, std::tuple_element_t<I, Tuple>...>())
            call(receiver, handler, std::get<I>(args)...);
        else if constexpr (N > 0)
            callWithLeading<N - 1>(receiver, handler, args);
        else
            static_assert(N > 0, "the handler takes arguments the signal does not give");
    }
    (std::make_index_sequence<N> {});
}

template <typename Receiver, typename Handler, typename... Args>
void invoke(Receiver *receiver, Handler &handler, const Args &...args)
{
    callWithLeading<sizeof...(Args)>(receiver, handler, std::forward_as_tuple(args...));
}
} // namespace guarded_detail

template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(
    Sender *sender, Signal signal, Receiver *receiver, Prompter &prompter, Handler handler)
{
    return QObject::connect(
        sender, signal, receiver, [receiver, &prompter, handler](const auto &...args) mutable -> void {
            guarded(prompter, [&] { guarded_detail::invoke(receiver, handler, args...); });
        });
}

// For handlers of network and timer events: the error box does not wait, so no
// nested event loop runs inside a socket's signal.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuardedNetwork(
    Sender *sender, Signal signal, Receiver *receiver, Prompter &prompter, Handler handler)
{
    return QObject::connect(
        sender, signal, receiver, [receiver, &prompter, handler](const auto &...args) mutable -> void {
            guardedNetwork(prompter, [&] { guarded_detail::invoke(receiver, handler, args...); });
        });
}
