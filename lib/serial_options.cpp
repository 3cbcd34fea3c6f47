#include "lib/serial_options.h"

#include "lib/arithmetic.h"
#include "lib/number.h"
#include "lib/string.h"
#include "lib/uart.h"

namespace quern {
namespace {

constexpr i32 DEFAULT_SPEED = 9600;

u32 take_number(const char*& cursor, u32 base) { return low_half(string_to_u64(cursor, &cursor, base)); }
i32 take_speed(const char*& cursor) { return static_cast<i32>(take_number(cursor, DETECT_BASE)); }

u32 take_earlyprintk_port(const char*& cursor) {
    const u32 default_port = skip_prefix(cursor, "serial") ? serial_port_table[0] : 0;
    const bool separated = skip_prefix(cursor, ",");

    if (default_port != 0 && separated && starts_with(cursor, "0x")) {
        const char* behind = cursor;
        const u32 port = take_number(behind, 16);
        if (port == 0) return default_port;
        cursor = behind;
        return port;
    }
    if (!skip_prefix(cursor, "ttyS")) return default_port;
    const bool second = *cursor == '1';
    if (*cursor != '\0') ++cursor;
    return serial_port_table[second];
}

// earlyprintk=serial[,0xPORT][,SPEED] or earlyprintk=[serial,]ttySN[,SPEED]
serial_console from_earlyprintk(option_lookup find_value) {
    char value[32];
    if (find_value("earlyprintk", value, sizeof value) <= 0) return {};
    const char* cursor = value;
    const u32 port = take_earlyprintk_port(cursor);
    skip_prefix(cursor, ",");
    return {port, take_speed(cursor)};
}

// console=uart[8250],io,PORT[,SPEED]
serial_console from_console(option_lookup find_value, const port_io_table& io) {
    char value[64];
    if (find_value("console", value, sizeof value) <= 0) return {};
    const char* cursor = value;
    if (!skip_prefix(cursor, "uart8250,io,") && !skip_prefix(cursor, "uart,io,")) return {};
    const u32 port = take_number(cursor, DETECT_BASE);
    if (port == 0) return {};
    return {port, skip_prefix(cursor, ",") ? take_speed(cursor) : uart(io, port).current_speed()};
}

}  // namespace

serial_console choose_serial_console(option_lookup find_value, const port_io_table& io) {
    serial_console console = from_earlyprintk(find_value);
    if (console.port == 0) console = from_console(find_value, io);
    if (console.speed == 0) console.speed = DEFAULT_SPEED;
    return console;
}

}  // namespace quern
