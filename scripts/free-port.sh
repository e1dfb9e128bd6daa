# free_port: prints a loopback TCP port nothing answers on now (sourced by the scripts that start servers). It is
# taken below the kernel's range of local ports for outgoing connections: a port that a client's connection holds
# answers nothing, yet a server cannot bind it.
free_port() {
    local p low=32768 span
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
    span=$((low - 20000))
    [ "$span" -ge 2000 ] || span=2000
    for _ in $(seq 1 200); do
        p=$((20000 + RANDOM % span))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return 0
        fi
    done
    echo "no free loopback port found" >&2
    return 1
}
