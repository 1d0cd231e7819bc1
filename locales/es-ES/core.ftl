# Native texts of Halcyra in Spanish (Spain).
# Every id here is defined in en-US/core.ftl as well, in the same order and with the same arguments.

## Tray menu and status lines

tray-pause = Pausar
tray-resume = Reanudar
tray-settings = Ajustes
tray-quit = Salir
tray-next-short = Próximo descanso corto: { $mmss }
tray-next-long = Próximo descanso largo: { $mmss }
posture-reminder = Recordatorio de postura: { $mmss }
tray-label-short-compact = Corto
tray-label-long-compact = Largo

## Pre-break toast

prebreak-toast-short = Descanso corto en { $mmss }
prebreak-toast-long = Descanso largo en { $mmss }
prebreak-button-skip = Saltar
prebreak-button-postpone1 = Aplazar 1 min
prebreak-button-postpone5 = Aplazar 5 min

## Full-screen notice

notification-break-title = ¡Hora de un descanso!
notification-break-body-short = Sal de pantalla completa para ver tu recordatorio de descanso corto
notification-break-body-long = Sal de pantalla completa para ver tu recordatorio de descanso largo

## Work time, meetings, No Interruptions and updates

tray-work-today = Trabajado hoy: { $time }
tray-clock-out = Fin de jornada en: { $time }
tray-meeting-active = En reunión - Overlays pausados
tray-meeting-short = Reunión
notification-meeting-entered-title = Reunión Detectada
notification-meeting-entered-body = Los recordatorios de descanso se suprimirán durante tu reunión
notification-meeting-exited-title = Reunión Finalizada
notification-meeting-exited-body = Los recordatorios de descanso están activos de nuevo
tray-enable-no-interruptions = Activar Sin Interrupciones
tray-disable-no-interruptions = Desactivar Sin Interrupciones
tray-no-interruptions-short = Enfoque
tray-update-available = Actualización Disponible { $version }

## Light-break panel

overlay-short-break-title = Toma un descanso corto
overlay-long-break-title = Toma un descanso largo
overlay-short-break = Descanso corto
overlay-long-break = Descanso largo
overlay-break-paused-by-activity = Detectamos actividad. El descanso queda en pausa mientras sigas usando el ordenador.
light-break-take-break = Tomar Descanso Completo
light-break-snooze = Posponer
overlay-skip-break = Saltar descanso
overlay-strict-mode = Modo estricto
overlay-close-preview = Cerrar vista previa
