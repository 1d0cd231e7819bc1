# ar
break-start = استراحة { $minutes }
