<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>commands</name>
    <message>
        <source>SPRの読み込み(&amp;L)</source>
        <translation>&amp;Load SPR</translation>
    </message>
    <message>
        <source>SPR形式で保存(&amp;S)</source>
        <translation>&amp;Save as SPR</translation>
    </message>
    <message>
        <source>連番BMPの読み込み(&amp;R)</source>
        <translation>Load numbered BMP &amp;run</translation>
    </message>
    <message>
        <source>連番BMPで保存(&amp;W)</source>
        <translation>Save as numbered BMP run (&amp;W)</translation>
    </message>
    <message>
        <source>パレットの読み込み(&amp;G)</source>
        <translation>Load palette (&amp;G)</translation>
    </message>
    <message>
        <source>パレットへの近似化(&amp;O)</source>
        <translation>Appr&amp;oximate to palette</translation>
    </message>
    <message>
        <source>パレットの保存(&amp;P)</source>
        <translation>Save &amp;palette</translation>
    </message>
    <message>
        <source>EDGEパレットの保存(&amp;E)</source>
        <translation>Save &amp;EDGE palette</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>このフレームにBMPを読み込む(&amp;L)</source>
        <translation>&amp;Load BMP into this frame</translation>
    </message>
    <message>
        <source>このフレームにBMPを挿入(&amp;I)</source>
        <translation>&amp;Insert BMP before this frame</translation>
    </message>
    <message>
        <source>このフレームをBMPで保存(&amp;S)</source>
        <translation>&amp;Save this frame as BMP</translation>
    </message>
    <message>
        <source>フレームの最後にBMPを追加(&amp;A)</source>
        <translation>&amp;Append BMP after the last frame</translation>
    </message>
    <message>
        <source>このフレームを削除(&amp;D)</source>
        <translation>&amp;Delete this frame</translation>
    </message>
    <message>
        <source>パレットの近似化(&amp;O)</source>
        <translation>Appr&amp;oximate palettes</translation>
    </message>
    <message>
        <source>拡大表示(&amp;Z)</source>
        <translation>&amp;Enlarge</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>フレーム(&amp;R)</source>
        <translation>F&amp;rame</translation>
    </message>
    <message>
        <source>読込完了</source>
        <translation>Loaded</translation>
    </message>
    <message>
        <source>注意:このファイルはイメージを1つも持っていません</source>
        <translation>Note: this file holds no images</translation>
    </message>
    <message>
        <source>読込失敗:ファイルの有無、色数を確認してください</source>
        <translation>Load failed: check that the file exists and its number of colours</translation>
    </message>
    <message>
        <source>読込失敗:連番の最初のファイルを指定してください</source>
        <translation>Load failed: choose the first file of the run</translation>
    </message>
    <message>
        <source>読込失敗:ファイルの有無、形式を確認してください</source>
        <translation>Load failed: check that the file exists and its format</translation>
    </message>
    <message>
        <source>保存完了</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失敗:ファイルの属性、空き領域を確認してください</source>
        <translation>Save failed: check the file&apos;s attributes and the free space</translation>
    </message>
    <message>
        <source>保存失敗:連番の最初のファイルを指定してください</source>
        <translation>Save failed: choose the first file of the run</translation>
    </message>
    <message>
        <source>置換完了</source>
        <translation>Replaced</translation>
    </message>
    <message>
        <source>置換失敗:ファイルの有無、色数を確認してください</source>
        <translation>Replace failed: check that the file exists and its number of colours</translation>
    </message>
    <message>
        <source>挿入完了</source>
        <translation>Inserted</translation>
    </message>
    <message>
        <source>挿入失敗:ファイルの有無、色数を確認してください</source>
        <translation>Insert failed: check that the file exists and its number of colours</translation>
    </message>
    <message>
        <source>追加完了</source>
        <translation>Appended</translation>
    </message>
    <message>
        <source>追加失敗:ファイルの有無、色数を確認してください</source>
        <translation>Append failed: check that the file exists and its number of colours</translation>
    </message>
    <message>
        <source>削除完了</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>整数を入力してください。</source>
        <translation>Enter a whole number.</translation>
    </message>
    <message>
        <source>SPRファイル (*.spr)|*.spr||</source>
        <translation>SPR files (*.spr)|*.spr||</translation>
    </message>
    <message>
        <source>BMPファイル (*.bmp)|*.bmp||</source>
        <translation>BMP files (*.bmp)|*.bmp||</translation>
    </message>
    <message>
        <source>PALファイル (*.pal)|*.pal||</source>
        <translation>PAL files (*.pal)|*.pal||</translation>
    </message>
    <message>
        <source>EDGE PALファイル (*.pal)|*.pal||</source>
        <translation>EDGE PAL files (*.pal)|*.pal||</translation>
    </message>
    <message>
        <source>RAGNAROK PALファイル (*.pal)|*.pal||</source>
        <translation>RAGNAROK PAL files (*.pal)|*.pal||</translation>
    </message>
    <message>
        <source>フレームの削除</source>
        <translation>Delete frame</translation>
    </message>
    <message>
        <source>パレットの読み込み</source>
        <translation>Load palette</translation>
    </message>
    <message>
        <source>パレットへの近似化</source>
        <translation>Approximate to palette</translation>
    </message>
    <message>
        <source>フレームの置換</source>
        <translation>Replace frame</translation>
    </message>
    <message>
        <source>フレームの挿入</source>
        <translation>Insert frame</translation>
    </message>
    <message>
        <source>フレームの追加</source>
        <translation>Append frame</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>やり直し(&amp;R)	Ctrl+Y</source>
        <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻せませんでした:メモリが足りません</source>
        <translation>Could not undo: not enough memory</translation>
    </message>
    <message>
        <source>やり直せませんでした:メモリが足りません</source>
        <translation>Could not redo: not enough memory</translation>
    </message>
    <message>
        <source>変更を保存しますか?</source>
        <translation>Save the changes?</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存しない</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>前回の終了時に保存されなかった変更の復元用ファイルがあります。復元しますか?</source>
        <translation>A recovery copy of changes that were not saved when the program last ended was found. Restore it?</translation>
    </message>
    <message>
        <source>復元</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>後で</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>復元完了:変更はまだ保存されていません</source>
        <translation>Restored: the changes are not saved yet</translation>
    </message>
    <message>
        <source>元に戻しました:</source>
        <translation>Undone: </translation>
    </message>
    <message>
        <source>やり直しました:</source>
        <translation>Redone: </translation>
    </message>
    <message>
        <source> (近似した色:%1、ピクセル:%2、最大の差:%3)</source>
        <translation> (colours approximated: %1, pixels: %2, largest difference: %3)</translation>
    </message>
    <message>
        <source> (%1ビットのファイルをパレットの色に変換)</source>
        <translation> (%1-bit file converted onto the palette)</translation>
    </message>
    <message>
        <source> (色が変わったほかのフレーム:%1)</source>
        <translation> (other frames recoloured: %1)</translation>
    </message>
    <message>
        <source> (色が変わったフレーム:%1)</source>
        <translation> (frames recoloured: %1)</translation>
    </message>
    <message>
        <source> (%1ビットのファイルです。このスプライトのフレームは8ビットです:変換するか、近似化をオンにしてください)</source>
        <translation> (%1-bit file; this sprite&apos;s frames are 8-bit: convert it or turn approximation on)</translation>
    </message>
    <message>
        <source> (展開に%1必要です。上限は%2です)</source>
        <translation> (needs %1 to decode; the limit is %2)</translation>
    </message>
    <message>
        <source>%1ビットのファイルです。このスプライトのフレームは8ビットです。スプライトのパレットの色に変換しますか?</source>
        <translation>This is a %1-bit file and this sprite&apos;s frames are 8-bit. Convert it to the sprite&apos;s palette?</translation>
    </message>
    <message>
        <source>背景(&amp;B):</source>
        <translation>&amp;Background:</translation>
    </message>
    <message>
        <source>自動(透明な部分、インデックス0の色、またはマゼンタ)</source>
        <translation>Automatic (transparent pixels, the colour of index 0, or magenta)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>指定した色</source>
        <translation>This colour</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>32ビットのまま追加</source>
        <translation>Add as 32-bit</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>アクションファイルも読み込みました(%1アクション)</source>
        <translation>with its action file (%1 actions)</translation>
    </message>
    <message>
        <source>アクションファイルの読込失敗:%1</source>
        <translation>Could not load the action file: %1</translation>
    </message>
    <message>
        <source>読込失敗:先にスプライトを読み込んでください</source>
        <translation>Loading failed: open a sprite first</translation>
    </message>
    <message>
        <source>アクションファイルの保存失敗:ファイルの属性、空き領域を確認してください</source>
        <translation>Saving the action file failed: check the file attributes and free space</translation>
    </message>
    <message>
        <source>アクションファイルは画像%1を使っていますが、スプライトの画像は%2枚です</source>
        <translation>the action file uses image %1; the sprite now has %2</translation>
    </message>
    <message>
        <source>アクションファイルは32ビット画像%1を使っていますが、スプライトの32ビット画像は%2枚です</source>
        <translation>the action file uses 32-bit image %1; the sprite now has %2</translation>
    </message>
    <message>
        <source>アクションファイルが使う画像%1以降の番号がずれました</source>
        <translation>the images the action file uses from image %1 on have moved</translation>
    </message>
    <message>
        <source>アクションファイルが使う32ビット画像%1以降の番号がずれました</source>
        <translation>the 32-bit images the action file uses from image %1 on have moved</translation>
    </message>
    <message>
        <source>アクションファイルの画像番号を合わせますか?アクションファイルはスプライトの保存時にスプライトの横に保存されます。</source>
        <translation>Shift the action file&apos;s image numbers to match? The action file is saved beside the sprite when the sprite is saved.</translation>
    </message>
    <message>
        <source>合わせる</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>そのまま</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>アクションファイルの画像番号を合わせました(%1か所)</source>
        <translation>the action file&apos;s image numbers were shifted (%1 layers)</translation>
    </message>
    <message>
        <source>削除した画像を表示していた%1か所は空になりました</source>
        <translation>%1 layers that showed the deleted image are empty now</translation>
    </message>
    <message>
        <source>書き出し失敗:%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>アクションファイルの画像番号の修正</source>
        <translation>Shift action file image numbers</translation>
    </message>
    <message>
        <source>南</source>
        <translation>south</translation>
    </message>
    <message>
        <source>南西</source>
        <translation>south-west</translation>
    </message>
    <message>
        <source>西</source>
        <translation>west</translation>
    </message>
    <message>
        <source>北西</source>
        <translation>north-west</translation>
    </message>
    <message>
        <source>北</source>
        <translation>north</translation>
    </message>
    <message>
        <source>北東</source>
        <translation>north-east</translation>
    </message>
    <message>
        <source>東</source>
        <translation>east</translation>
    </message>
    <message>
        <source>南東</source>
        <translation>south-east</translation>
    </message>
    <message>
        <source>待機</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>歩行</source>
        <translation>Walk</translation>
    </message>
    <message>
        <source>攻撃</source>
        <translation>Attack</translation>
    </message>
    <message>
        <source>被弾</source>
        <translation>Damaged</translation>
    </message>
    <message>
        <source>死亡</source>
        <translation>Dead</translation>
    </message>
    <message>
        <source>座り</source>
        <translation>Sit</translation>
    </message>
    <message>
        <source>拾う</source>
        <translation>Pick up</translation>
    </message>
    <message>
        <source>戦闘待機</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>攻撃1</source>
        <translation>Attack 1</translation>
    </message>
    <message>
        <source>凍結1</source>
        <translation>Frozen 1</translation>
    </message>
    <message>
        <source>凍結2</source>
        <translation>Frozen 2</translation>
    </message>
    <message>
        <source>攻撃2</source>
        <translation>Attack 2</translation>
    </message>
    <message>
        <source>攻撃3</source>
        <translation>Attack 3</translation>
    </message>
    <message>
        <source>詠唱</source>
        <translation>Casting</translation>
    </message>
    <message>
        <source>グループ%1</source>
        <translation>Group %1</translation>
    </message>
    <message>
        <source>アクション%1</source>
        <translation>Action %1</translation>
    </message>
    <message>
        <source>ACTファイル (*.act)|*.act||</source>
        <translation>ACT files (*.act)|*.act||</translation>
    </message>
    <message>
        <source>GIFファイル (*.gif)|*.gif||</source>
        <translation>GIF files (*.gif)|*.gif||</translation>
    </message>
    <message>
        <source>PNGファイル (*.png)|*.png||</source>
        <translation>PNG files (*.png)|*.png||</translation>
    </message>
    <message>
        <source>画像ファイル (*.bmp;*.png)|*.bmp;*.png||</source>
        <translation>All images (*.bmp;*.png)|*.bmp;*.png||</translation>
    </message>
    <message>
        <source>JASC-PALファイル (*.pal)|*.pal||</source>
        <translation>JASC-PAL files (*.pal)|*.pal||</translation>
    </message>
    <message>
        <source>GIMPパレット (*.gpl)|*.gpl||</source>
        <translation>GIMP palettes (*.gpl)|*.gpl||</translation>
    </message>
    <message>
        <source>Photoshopカラーテーブル (*.act)|*.act||</source>
        <translation>Photoshop colour tables (*.act)|*.act||</translation>
    </message>
    <message>
        <source>RIFFパレット (*.pal)|*.pal||</source>
        <translation>RIFF palettes (*.pal)|*.pal||</translation>
    </message>
    <message>
        <source>パレットファイル (*.pal;*.gpl;*.act)|*.pal;*.gpl;*.act||</source>
        <translation>All palettes (*.pal;*.gpl;*.act)|*.pal;*.gpl;*.act||</translation>
    </message>
    <message>
        <source>このアクションは表示できません:%1</source>
        <translation>This action cannot be shown: %1</translation>
    </message>
</context>
<context>
    <name>tessel::ActionMenu</name>
    <message>
        <source>アクション(&amp;A)</source>
        <translation>&amp;Action</translation>
    </message>
    <message>
        <source>アクションファイルを開く(&amp;O)...</source>
        <translation>&amp;Open action file...</translation>
    </message>
    <message>
        <source>フレーム表示(&amp;F)</source>
        <translation>Show &amp;frames</translation>
    </message>
    <message>
        <source>GIFで保存(&amp;G)...</source>
        <translation>Save as &amp;GIF...</translation>
    </message>
    <message>
        <source>PNG連番で保存(&amp;P)...</source>
        <translation>Save as &amp;PNG run...</translation>
    </message>
</context>
<context>
    <name>tessel::CMainApp</name>
    <message>
        <source>日本語を表示できるフォントが見つからないため、英語で表示します。日本語で使うには日本語フォント (例: fonts-ipafont-gothic) をインストールしてください。</source>
        <translation>No installed font can draw Japanese, so Tessel is shown in English. To use it in Japanese, install a Japanese font (for example fonts-ipafont-gothic).</translation>
    </message>
</context>
<context>
    <name>tessel::CMainDlg</name>
    <message>
        <source>言語 / Language(&amp;N)</source>
        <translation>&amp;Language / 言語</translation>
    </message>
    <message>
        <source>デスクトップの設定に従う</source>
        <translation>Follow the desktop</translation>
    </message>
    <message>
        <source>ズーム(&amp;M)</source>
        <translation>Zoo&amp;m</translation>
    </message>
    <message>
        <source>等倍(&amp;1)</source>
        <translation>Actual size (&amp;1)</translation>
    </message>
    <message>
        <source>%1倍(&amp;%1)</source>
        <translation>%1x (&amp;%1)</translation>
    </message>
    <message>
        <source>画面に合わせる(&amp;F)</source>
        <translation>&amp;Fit to the screen</translation>
    </message>
    <message>
        <source>拡大(&amp;I)</source>
        <translation>Zoom &amp;in</translation>
    </message>
    <message>
        <source>縮小(&amp;U)</source>
        <translation>Zoom o&amp;ut</translation>
    </message>
    <message>
        <source>背景色で表示(&amp;B)</source>
        <translation>Show the &amp;background colour</translation>
    </message>
    <message>
        <source>透過部分の表示(&amp;C)</source>
        <translation>Transparent &amp;colour</translation>
    </message>
    <message>
        <source>市松模様(&amp;K)</source>
        <translation>Chec&amp;kerboard</translation>
    </message>
    <message>
        <source>色を選ぶ(&amp;P)...</source>
        <translation>&amp;Pick a colour...</translation>
    </message>
    <message>
        <source>再生(&amp;P)</source>
        <translation>&amp;Play</translation>
    </message>
    <message>
        <source>再生速度(&amp;V)</source>
        <translation>Play ra&amp;te</translation>
    </message>
    <message>
        <source>毎秒%1フレーム</source>
        <translation>%1 frames a second</translation>
    </message>
    <message>
        <source>透過部分の色</source>
        <translation>Colour behind transparent pixels</translation>
    </message>
    <message>
        <source>メモリの上限(&amp;M)...</source>
        <translation>&amp;Memory limit...</translation>
    </message>
    <message>
        <source>1つのファイルの展開に使えるメモリの上限 (MiB、0で既定の%1 MiB):</source>
        <translation>Memory one file may take to decode (MiB; 0 for the default of %1 MiB):</translation>
    </message>
    <message>
        <source>RAGNAROK のスプライト (SPR) ファイルと連番の BMP・PNG (名前_000.bmp, 名前_001.bmp …、名前_000.png …) を開き、フレームの置換・挿入・追加・削除、パレットの適用と近似化を行って保存します。

スクロールバーと番号欄でフレームを選ぶと、プレビューに表示されます。プレビューはどこを押してもドラッグで動かせます。

SPR ファイル、連番の最初のファイル (_000.bmp, _000.png)、パレット (.pal) はこのウィンドウとプレビューにドロップしても開けます。

← → (, .) で1フレーム、PageUp PageDown で10フレーム、Home End で最初と最後、ホイールでも移動します。+ - と Ctrl+ホイールで拡大率、Space で再生と停止です。</source>
        <translation>Opens RAGNAROK sprite (SPR) files and numbered runs of BMP or PNG files (name_000.bmp, name_001.bmp, …, name_000.png, …), replaces, inserts, appends and deletes frames, imposes palettes and approximates to them, and saves it all back.

Choose a frame with the scroll bar or the number box and the preview shows it. Press anywhere in the preview to drag it.

SPR files, a run&apos;s first file (_000.bmp, _000.png) and palettes (.pal) also open when dropped on this window or on the preview.

← → (, .) step one frame, PageUp PageDown ten, Home End go to the first and the last, and so does the wheel. + - and Ctrl+wheel change the zoom, Space plays and stops.</translation>
    </message>
</context>
</TS>
