# es-ES
### Settings window
## General section

settings-title = Ajustes
# The countdown shown before a break
break-countdown = Descanso en { $seconds } segundos
greeting = Hola, { $name }. Llevas {$count} descansos.
tray-quit = Salir
